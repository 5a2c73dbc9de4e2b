// Bilateral filters against the host's plain routines: 8-bit and 16-bit
// outputs exactly, floating-point outputs within a few units in the last place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using Rect8Fn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using Rect16Fn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t);
using RectFloatFn = void(const float*, float*, int32_t, int32_t, int32_t, int32_t);

enum class Depth { eight = 1, sixteen = 2, floating = 4 };

// Range weights exp(-d^2 / 2 sigma^2) for every difference -32768 .. 32768.
const float* RangeTable(double sigma) {
  static std::vector<float> table;
  static double made = -1;
  if (made != sigma) {
    table.resize(65537);
    for (int32_t d = -32768; d <= 32768; ++d)
      table[size_t(d + 32768)] = float(std::exp(-double(d) * d / (2 * sigma * sigma)));
    made = sigma;
  }
  return table.data() + 32768;
}

struct Shape {
  Depth depth;
  int32_t rows, cols, r, s;
  int32_t alignment = 0;
  Guard guard = Guard::none;
  double sigma = 0;  // 0: s for 8-bit, 128 s for 16-bit
};

std::string Label(const Shape& s) {
  return std::to_string(8 * int(s.depth)) + "-bit r " + std::to_string(s.r) + " s " + std::to_string(s.s) + " rows " +
         std::to_string(s.rows) + " cols " + std::to_string(s.cols) + " align " + std::to_string(s.alignment);
}

// Samples: 8-bit anything; 16-bit 0 .. 32768; floating point 0 .. 1.
DiffCase MakeCase(const Shape& s, uint64_t seed, std::function<void(GuardedPlane&, const Shape&)> fill = nullptr) {
  const int32_t bytes = int(s.depth);
  const int32_t border = s.r;
  PlaneLayout src{.rows = s.rows + 2 * border,
                  .rowBytes = (s.cols + 2 * border) * bytes,
                  .stride = (s.cols + 2 * border) * bytes + (s.guard == Guard::none ? 4 * bytes : 0),
                  .guard = s.guard};
  // Samples stay aligned to their size.
  PlaneLayout dst{.rows = s.rows,
                  .rowBytes = s.cols * bytes,
                  .stride = s.cols * bytes + 3 * bytes,
                  .alignment = s.alignment / bytes * bytes,
                  .written = true};
  DiffCase c{Label(s), {src, dst}, seed};
  c.prepare = [s, src, fill](const std::vector<GuardedPlane*>& planes) {
    GuardedPlane& p = *planes[0];
    for (int32_t y = 0; y < src.rows; ++y) {
      uint8_t* row = p.row(y);
      for (int32_t x = 0; x + int(s.depth) <= src.rowBytes; x += int(s.depth)) {
        if (s.depth == Depth::sixteen) {
          uint16_t v;
          std::memcpy(&v, row + x, 2);
          v = uint16_t(v % 32769);
          std::memcpy(row + x, &v, 2);
        } else if (s.depth == Depth::floating) {
          uint32_t bits;
          std::memcpy(&bits, row + x, 4);
          float v = float(bits % 1000000) / 1000000.0f;
          std::memcpy(row + x, &v, 4);
        }
      }
    }
    if (fill) fill(p, s);
  };
  return c;
}

void RunFilter(const Side& side, const Shape& s) {
  double sigma = s.sigma != 0 ? s.sigma : (s.depth == Depth::sixteen ? 128.0 * s.s : double(s.s));
  side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(
      0, s.r, s.s, reinterpret_cast<intptr_t>(RangeTable(sigma)));
  const int32_t bytes = int(s.depth);
  uint8_t* src = side.plane(0) + s.r * side.stride(0) + s.r * bytes;
  int32_t rows = s.rows, cols = s.cols, ss = side.stride(0), ds = side.stride(1);
  switch (s.depth) {
    case Depth::eight:
      side.call<Rect8Fn>(kFilter, kVexelFilterSlotBilateralRect)(src, side.plane(1), rows, cols, ss, ds);
      break;
    case Depth::sixteen:
      side.call<Rect16Fn>(kFilter, kVexelFilterSlotBilateralRectDeep)(
          reinterpret_cast<uint16_t*>(src), reinterpret_cast<uint16_t*>(side.plane(1)), rows, cols, ss, ds);
      break;
    case Depth::floating:
      side.call<RectFloatFn>(kFilter, kVexelFilterSlotBilateralRectFloat)(
          reinterpret_cast<float*>(src), reinterpret_cast<float*>(side.plane(1)), rows, cols, ss, ds);
      break;
  }
}

int64_t UlpDistance(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  if ((ia < 0) != (ib < 0)) return a == b ? 0 : INT64_MAX;
  return std::abs(int64_t(ia) - int64_t(ib));
}

int64_t gWorstUlps = 0;

// 8-bit and 16-bit: every byte as the host's. Floating point: every value
// within kFloatUlps of the host's, no write outside the rectangle.
constexpr int64_t kFloatUlps = 8;
void ExpectLikeHost(const Shape& s, uint64_t seed = 1,
                    std::function<void(GuardedPlane&, const Shape&)> fill = nullptr) {
  DiffCase c = MakeCase(s, seed, fill);
  if (s.depth != Depth::floating) {
    ExpectSameAsHost(c, [&](Side& side) { RunFilter(side, s); });
    return;
  }
  for (Session* session : AllSessions()) {
    session->host->activate();
    CasePlanes expected(c), actual(c);
    std::vector<std::vector<uint8_t>> before;
    for (auto& p : actual.owned()) before.push_back(p.snapshot());
    Side hostSide(*session, true, expected.inOrder()), liveSide(*session, false, actual.inOrder());
    RunFilter(hostSide, s);
    RunFilter(liveSide, s);
    std::string problem;
    for (size_t i = 0; i < actual.owned().size() && problem.empty(); ++i)
      problem = DescribeStrayWrite(actual.owned()[i], before[i]);
    for (int32_t y = 0; y < s.rows && problem.empty(); ++y) {
      for (int32_t x = 0; x < s.cols; ++x) {
        float e, a;
        std::memcpy(&e, expected.owned()[1].row(y) + 4 * x, 4);
        std::memcpy(&a, actual.owned()[1].row(y) + 4 * x, 4);
        int64_t d = UlpDistance(e, a);
        gWorstUlps = std::max(gWorstUlps, d);
        if (d > kFloatUlps) {
          problem = "row " + std::to_string(y) + " column " + std::to_string(x) + ": expected " + std::to_string(e) +
                    ", got " + std::to_string(a);
          break;
        }
      }
    }
    if (!problem.empty()) ADD_FAILURE() << session->name << ", " << c.label << ": " << problem;
  }
}

TEST(Bilateral, RadiusZeroCopies) {
  for (Depth depth : {Depth::eight, Depth::sixteen, Depth::floating})
    for (int32_t cols : {1, 9, 40}) ExpectLikeHost({depth, 3, cols, 0, 10, 7});
}

// Each method on each side of its threshold, at widths around the vector lanes.
TEST(Bilateral, EveryMethodOnBothSidesOfItsThreshold) {
  struct Method {
    Depth depth;
    int32_t r, s;
  } methods[] = {
      {Depth::eight, 1, 24},    {Depth::eight, 1, 25},    {Depth::eight, 2, 10},    {Depth::eight, 5, 30},
      {Depth::eight, 8, 12},    {Depth::eight, 1, 3},     {Depth::sixteen, 1, 10},  {Depth::sixteen, 3, 40},
      {Depth::sixteen, 29, 20}, {Depth::sixteen, 30, 20}, {Depth::floating, 1, 60}, {Depth::floating, 7, 51},
      {Depth::floating, 8, 51}, {Depth::floating, 9, 20},
  };
  for (const Method& m : methods) {
    bool large = m.r >= 20;
    for (int32_t cols : large ? std::vector<int32_t>{1, 9} : std::vector<int32_t>{1, 3, 4, 7, 8, 9, 17, 33})
      ExpectLikeHost({m.depth, large ? 2 : 3, cols, m.r, m.s, cols % 8});
  }
}

// Rows wide enough to be taken in several strips, with a ragged end.
TEST(Bilateral, WideRows) {
  for (int32_t r : {1, 2, 3, 4, 5})
    for (int32_t cols : {1031, 1100}) ExpectLikeHost({Depth::eight, 4, cols, r, 20, cols % 64}, uint64_t(r));
  for (int32_t r : {1, 2}) ExpectLikeHost({Depth::sixteen, 3, 1100, r, 20, 6}, 3);
}

// Planes taller than the bands of rows the pair method takes at a time: the
// pairs of the rows above each band are weighed again for it.
TEST(Bilateral, TallPlanes) {
  for (int32_t r : {1, 2, 4}) {
    for (int32_t rows : {63, 64, 65, 130}) ExpectLikeHost({Depth::eight, rows, 40, r, 20, 3}, uint64_t(rows + r));
    ExpectLikeHost({Depth::sixteen, 131, 24, r, 20, 2}, uint64_t(r));
  }
}

// Fewer rows than the radius: the sums waiting for rows below the rectangle
// are never finished, and no output misses its pairs from the rows above.
TEST(Bilateral, FewRowsLargeRadius) {
  for (Depth depth : {Depth::eight, Depth::sixteen})
    for (int32_t r : {3, 4})
      for (int32_t rows : {1, 2, 5}) ExpectLikeHost({depth, rows, 37, r, 20, 5}, uint64_t(rows));
}

// As ExpectLikeHost, with the host's weight table given.
void ExpectLikeHostWithTable(const Shape& s, const float* weights,
                             std::function<void(GuardedPlane&, const Shape&)> fill) {
  DiffCase c = MakeCase(s, 9, fill);
  ExpectSameAsHost(c, [&](Side& side) {
    side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(0, s.r, s.s,
                                                                                   reinterpret_cast<intptr_t>(weights));
    const int32_t bytes = int(s.depth);
    uint8_t* src = side.plane(0) + s.r * side.stride(0) + s.r * bytes;
    if (s.depth == Depth::eight)
      side.call<Rect8Fn>(kFilter, kVexelFilterSlotBilateralRect)(src, side.plane(1), s.rows, s.cols, side.stride(0),
                                                                 side.stride(1));
    else
      side.call<Rect16Fn>(kFilter, kVexelFilterSlotBilateralRectDeep)(reinterpret_cast<uint16_t*>(src),
                                                                      reinterpret_cast<uint16_t*>(side.plane(1)),
                                                                      s.rows, s.cols, side.stride(0), side.stride(1));
  });
}

// Tables whose weights for d and -d differ (at one difference, or on the
// whole positive side) give every output as the host's too.
TEST(Bilateral, AsymmetricTables) {
  static std::vector<float> table;
  auto run = ExpectLikeHostWithTable;
  const float* symmetric = RangeTable(40.0);
  table.assign(symmetric - 32768, symmetric + 32769);
  float* t = table.data() + 32768;
  // 8-bit: difference 7 weighs more than -7; the direct method's last difference, 255, less than -255.
  t[7] *= 1.5f;
  t[255] = 0.5f;
  for (int32_t r : {1, 2, 4}) run({Depth::eight, 3, 40, r, 20}, t, nullptr);
  run({Depth::eight, 3, 40, 1, 30}, t, [](GuardedPlane& p, const Shape& sh) {
    for (int32_t y = 0; y < sh.rows + 2; ++y)
      for (int32_t x = 0; x < sh.cols + 2; ++x) p.row(y)[x] = (x + y) % 3 ? 255 : 0;
  });
  t[7] = symmetric[7];
  t[255] = symmetric[255];
  run({Depth::eight, 3, 40, 1, 30}, t, nullptr);  // symmetric again
  // 16-bit: the positive side weighs three quarters.
  table.assign(RangeTable(128.0 * 20) - 32768, RangeTable(128.0 * 20) + 32769);
  t = table.data() + 32768;
  for (int32_t d = 1; d <= 32768; ++d) t[d] *= 0.75f;
  for (int32_t r : {1, 2}) run({Depth::sixteen, 3, 40, r, 20}, t, nullptr);
}

TEST(Bilateral, DestinationAlignments) {
  for (int32_t alignment = 0; alignment < 64; alignment += 3)
    for (Depth depth : {Depth::eight, Depth::sixteen, Depth::floating})
      ExpectLikeHost({depth, 2, 21, 2, 20, alignment}, uint64_t(alignment));
}

// The 8-bit histogram method leaves out differences beyond R = ceil(2.5 s):
// with s = 10 (R = 25), a sample of 200 among samples of 100 does not count.
TEST(Bilateral, CutOffLeavesFarSamplesOut) {
  auto fill = [](GuardedPlane& p, const Shape& s) {
    for (int32_t y = 0; y < s.rows + 2 * s.r; ++y)
      for (int32_t x = 0; x < s.cols + 2 * s.r; ++x) p.row(y)[x] = (x + y) % 7 == 0 ? 200 : 100;
  };
  Shape flat{Depth::eight, 3, 12, 2, 10};
  ExpectLikeHost(flat, 1, fill);
  Session& session = *AllSessions().back();
  session.host->activate();
  CasePlanes p(MakeCase(flat, 1, fill));
  Side side(session, false, p.inOrder());
  RunFilter(side, flat);
  for (int32_t x = 0; x < flat.cols; ++x) {
    if (p.inOrder()[0]->row(2 + 1)[2 + x] == 100) {
      EXPECT_EQ(p.inOrder()[1]->row(1)[x], 100) << x;
    }
  }
  // Near the cut-off: differences 24 to 27 around R = 25, and 59 to 62 around R = 60 (s = 24, r = 1).
  for (int32_t s : {10, 24}) {
    int32_t R = int32_t(std::ceil(2.5 * s));
    ExpectLikeHost({Depth::eight, 3, 20, 1, s, 0, Guard::none, 3.0 * s}, 2, [R](GuardedPlane& g, const Shape& sh) {
      for (int32_t y = 0; y < sh.rows + 2; ++y)
        for (int32_t x = 0; x < sh.cols + 2; ++x)
          g.row(y)[x] = uint8_t(100 + ((x * 3 + y) % 4 == 0 ? R - 1 + (x % 4) : 0));
    });
  }
}

// The floating-point histogram rebuilds where the centre leaves its range:
// jumps of 1.8 with h = 0.5, and slow drifts.
TEST(Bilateral, FloatHistogramRebuilds) {
  auto fill = [](GuardedPlane& p, const Shape& s) {
    for (int32_t y = 0; y < s.rows + 2 * s.r; ++y)
      for (int32_t x = 0; x < s.cols + 2 * s.r; ++x) {
        float v = (x / 5) % 2 ? 2.0f : 0.2f;
        if (y % 3 == 0) v = 0.01f * float(x);
        v += float((x * 7 + y * 13) % 10) * 0.003f;
        std::memcpy(p.row(y) + 4 * x, &v, 4);
      }
  };
  ExpectLikeHost({Depth::floating, 4, 30, 8, 51}, 1, fill);
  ExpectLikeHost({Depth::floating, 3, 25, 10, 13}, 2, fill);
}

TEST(Bilateral, FlatRegionsStayFlat) {
  for (Depth depth : {Depth::eight, Depth::sixteen, Depth::floating})
    for (int32_t r : {1, 2, 8, 30}) {
      if (depth != Depth::sixteen && r == 30) continue;
      Shape s{depth, 2, 9, r, 25};
      ExpectLikeHost(s, 1, [](GuardedPlane& p, const Shape& sh) {
        for (int32_t y = 0; y < sh.rows + 2 * sh.r; ++y)
          for (int32_t x = 0; x < sh.cols + 2 * sh.r; ++x) {
            if (sh.depth == Depth::eight) p.row(y)[x] = 77;
            if (sh.depth == Depth::sixteen) {
              uint16_t v = 20000;
              std::memcpy(p.row(y) + 2 * x, &v, 2);
            }
            if (sh.depth == Depth::floating) {
              float v = 0.375f;
              std::memcpy(p.row(y) + 4 * x, &v, 4);
            }
          }
      });
    }
}

// Planes that rise by a fixed step along both axes: with a symmetric table
// every window's mean is exactly its centre, an integer, so each output lies
// on a truncation point and only the reference's own rounding decides it.
// Then random planes large enough to hold many outputs close to one.
TEST(Bilateral, SixteenBitMeansOnTruncationPoints) {
  for (int32_t r : {1, 2, 3, 4, 5, 12})
    for (int32_t step : {1, 37}) {
      ExpectLikeHost({Depth::sixteen, 6, 40, r, 20, 2 * r}, 1, [step](GuardedPlane& p, const Shape& sh) {
        for (int32_t y = 0; y < sh.rows + 2 * sh.r; ++y)
          for (int32_t x = 0; x < sh.cols + 2 * sh.r; ++x) {
            uint16_t v = uint16_t(1000 + step * (3 * x + 2 * y));
            std::memcpy(p.row(y) + 2 * x, &v, 2);
          }
      });
    }
  for (int32_t r : {1, 2, 4})
    for (int32_t s : {1, 20, 200}) ExpectLikeHost({Depth::sixteen, 70, 160, r, s, 0}, uint64_t(7 * r + s));
  for (int32_t r : {5, 9, 29})
    for (int32_t s : {1, 20, 200}) ExpectLikeHost({Depth::sixteen, 5, 41, r, s, 0}, uint64_t(7 * r + s));
}

// 8-bit means exactly on a rounding point, so that only the reference's own
// sums decide the output: every weight 0.1 (inexact in binary, so sums in
// single precision land on either side), windows of a samples of 100 (the
// centre among them), b of 101 and c of 102 with a = b + 3c, whose mean is
// 100.5, and the rest 200, beyond the cut-off.
TEST(Bilateral, EightBitMeansOnRoundingPoints) {
  static std::vector<float> table(511, 0.1f);
  struct Mix {
    int32_t b, c;
  };
  for (int32_t r : {5, 8})  // the 8-bit histogram's sums
    for (Mix m : {Mix{1, 0}, Mix{1, 1}, Mix{2, 5}, Mix{7, 3}, Mix{20, 10}, Mix{9, 5}, Mix{4, 4}, Mix{3, 11}}) {
      const int32_t n = 2 * r + 1, a = m.b + 3 * m.c;
      if (a + m.b + m.c > n * n) continue;
      ExpectLikeHostWithTable({Depth::eight, 1, 1, r, 1}, table.data() + 255, [a, m, n](GuardedPlane& p, const Shape&) {
        int32_t left[3] = {a - 1, m.b, m.c}, k = 0;
        for (int32_t y = 0; y < n; ++y)
          for (int32_t x = 0; x < n; ++x, ++k) {
            uint8_t v = 200;
            if (k == n * n / 2)
              v = 100;  // the centre
            else
              for (int32_t i = 0; i < 3; ++i)
                if (left[(k + i) % 3] > 0) {
                  --left[(k + i) % 3];
                  v = static_cast<uint8_t>(100 + (k + i) % 3);
                  break;
                }
            p.row(y)[x] = v;
          }
      });
    }
}

// Outputs at and next to the largest value: saturated regions with a few
// darker samples, 8-bit and 16-bit.
TEST(Bilateral, NearTheLargestValue) {
  for (Depth depth : {Depth::eight, Depth::sixteen})
    for (int32_t r : {1, 2, 3}) {
      Shape s{depth, 3, 19, r, 30};
      ExpectLikeHost(s, 4, [](GuardedPlane& p, const Shape& sh) {
        for (int32_t y = 0; y < sh.rows + 2 * sh.r; ++y)
          for (int32_t x = 0; x < sh.cols + 2 * sh.r; ++x) {
            int32_t darker = (x * 5 + y * 3) % 11 == 0 ? 1 + (x + y) % 3 : 0;
            if (sh.depth == Depth::eight) p.row(y)[x] = uint8_t(255 - darker);
            if (sh.depth == Depth::sixteen) {
              uint16_t v = uint16_t(32768 - darker);
              std::memcpy(p.row(y) + 2 * x, &v, 2);
            }
          }
      });
    }
}

// 16-bit samples above the range (up to 65535) make differences the table
// does not hold; the filter must not read past the table for them (the host's
// plain routine does, so there is nothing to compare with). The table sits
// against a no-access page on either side; every method runs on both.
TEST(Bilateral, SixteenBitSamplesBeyondTheRangeStayInTheTable) {
  Session& session = *AllSessions().back();
  session.host->activate();
  const float* gaussian = RangeTable(128.0 * 20);
  for (Guard guard : {Guard::start, Guard::end})
    for (bool symmetric : {true, false}) {
      GuardedPlane table(PlaneLayout{.rows = 1, .rowBytes = 65537 * 4, .guard = guard}, 3);
      auto* t = reinterpret_cast<float*>(table.data()) + 32768;
      for (int32_t d = -32768; d <= 32768; ++d) t[d] = gaussian[d] * (symmetric || d <= 0 ? 1.0f : 0.75f);
      for (int32_t r : {1, 2, 6, 30}) {
        Shape s{Depth::sixteen, 3, 37, r, 20};
        CasePlanes p(MakeCase(s, uint64_t(r), [](GuardedPlane& plane, const Shape& sh) {
          uint32_t x = 12345;
          for (int32_t y = 0; y < sh.rows + 2 * sh.r; ++y)
            for (int32_t c = 0; c < sh.cols + 2 * sh.r; ++c) {
              x = x * 1664525 + 1013904223;
              uint16_t v = uint16_t(x >> 16 & 1 ? 65535 - (x >> 20) % 8 : (x >> 20) % 4);
              std::memcpy(plane.row(y) + 2 * c, &v, 2);
            }
        }));
        Side side(session, false, p.inOrder());
        side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(0, r, 20,
                                                                                       reinterpret_cast<intptr_t>(t));
        GuardedPlane& src = *p.inOrder()[0];
        side.call<Rect16Fn>(kFilter, kVexelFilterSlotBilateralRectDeep)(
            reinterpret_cast<uint16_t*>(src.row(r) + 2 * r), reinterpret_cast<uint16_t*>(p.inOrder()[1]->data()),
            s.rows, s.cols, src.stride(), p.inOrder()[1]->stride());
        for (int32_t y = 0; y < s.rows; ++y)
          for (int32_t x = 0; x < s.cols; ++x) {
            uint16_t v;
            std::memcpy(&v, p.inOrder()[1]->row(y) + 2 * x, 2);
            EXPECT_LE(v, 32768) << "r " << r << " row " << y << " column " << x;
          }
      }
    }
}

// Weights that vanish everywhere but at difference 0 hold only the centre;
// a table that is zero even there gives the centre too (W = 0).
TEST(Bilateral, ZeroWeightSumGivesTheCentre) {
  static float zeros[511] = {};
  Session& session = *AllSessions().back();
  session.host->activate();
  Shape s{Depth::eight, 2, 10, 1, 30};
  CasePlanes p(MakeCase(s, 5));
  Side side(session, false, p.inOrder());
  side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(
      0, 1, 30, reinterpret_cast<intptr_t>(zeros + 255));
  side.call<Rect8Fn>(kFilter, kVexelFilterSlotBilateralRect)(p.inOrder()[0]->row(1) + 1, p.inOrder()[1]->data(), 2, 10,
                                                             p.inOrder()[0]->stride(), p.inOrder()[1]->stride());
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(p.inOrder()[1]->row(y)[x], p.inOrder()[0]->row(y + 1)[x + 1]);
}

TEST(Bilateral, SourceAtTheEdgeOfReadableMemory) {
  for (Guard guard : {Guard::end, Guard::start})
    for (Depth depth : {Depth::eight, Depth::sixteen, Depth::floating})
      for (int32_t r : {1, 2, 8})
        for (int32_t cols : {1, 8, 13}) ExpectLikeHost({depth, 2, cols, r, 20, 0, guard});
}

TEST(Bilateral, CallsCoreSlot1OncePerRow) {
  for (Depth depth : {Depth::eight, Depth::sixteen, Depth::floating})
    for (int32_t r : {1, 2, 8, 30}) {
      Session& session = *AllSessions().back();
      session.host->activate();
      Shape s{depth, 5, 6, r, 20};
      CasePlanes p(MakeCase(s, 1));
      Side side(session, false, p.inOrder());
      int before = session.host->coreSlot1Calls;
      RunFilter(side, s);
      EXPECT_EQ(session.host->coreSlot1Calls - before, 5) << Label(s);
    }
}

TEST(Bilateral, WorstFloatDifference) {
  ExpectLikeHost({Depth::floating, 6, 40, 3, 200});
  ExpectLikeHost({Depth::floating, 4, 40, 7, 255});
  std::printf("worst floating-point difference from the host: %lld units in the last place\n",
              static_cast<long long>(gWorstUlps));
}

}  // namespace
}  // namespace vexel::test
