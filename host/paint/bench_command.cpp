// `vexel bench paint`: the tip routines and add noise, ours against the
// host's plain routines.
#include <cstring>
#include <memory>

#include "frame/suites.h"
#include "host/paint/bench_cases.h"

namespace vexel::host {

namespace {

// Fills one set of tips, planes and noise with repeatable pseudo-random bytes and builds timing
// cases on it. A case receives the routine to time as an untyped pointer, casts it to the
// signature its slot expects and calls it over the grid or over one tip rectangle. The cases share
// the buffers through a shared pointer, so these live as long as a case does. The tip set is state
// of the host, so the tip cases define it at their own depth before they call. Plane 0 is shared
// too: unless a case has a reset, it starts from what earlier runs left there.
constexpr int32_t kPlaneSide = 2048;
constexpr int32_t kTip = 256;
constexpr int32_t kGrid = 8;
constexpr int32_t kTipCount = 8;
// The noise table is made 4 * kTip = 1024 bytes longer than this, so a read that starts at the
// last position before the wrap, 65535, still has 1025 bytes ahead of it.
constexpr int32_t kNoiseWrap = 1 << 16;

using DefineTipsFn = int32_t(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetNoiseTableFn = int32_t(const uint8_t*, int32_t, int32_t);
using BrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using PencilFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using AirbrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using StampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t);
using ScaleStampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using BlendTipsFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using Pencil3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t,
                       int32_t, int32_t, int32_t);
using Pencil4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                       int32_t, int32_t, int32_t, int32_t, int32_t);
using ScaleBrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using Brush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Pencil16Fn = void(int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Airbrush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t, uint16_t);
using AddNoiseRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const int16_t*,
                            const uint16_t*, int32_t, int32_t);

// Tips: 0 a soft round brush, 1 and 2 random images, 3 no coverage, 4 full
// coverage, 5 to 7 written by the routines that derive tips.
struct PaintBuffers {
  // Not owned: the host must outlive the cases, which reach its tables through this pointer on
  // each run.
  Host* host;
  // tips8 holds one byte per sample and tips16 two, for the same eight tips. The planes are sized
  // for 16-bit samples, and 8-bit cases use their first half.
  std::unique_ptr<uint8_t[]> tips8, tips16, planes[4], noise, source;
  std::unique_ptr<uint8_t[]> firstPlane;  // plane 0 as made, for the cases that restore it
  // Signed noise values from -128 to 127, read by the add noise case together with rowOffsets.
  std::unique_ptr<int16_t[]> field;
  std::unique_ptr<uint16_t[]> rowOffsets;

  // Plane 0 back as it was made, for samples of sampleBytes bytes.
  void restoreFirstPlane(size_t sampleBytes) const {
    // One byte per sample copies the first 4 MiB, which is what the 8-bit stamps can reach; two
    // bytes copy the full 8 MiB.
    std::memcpy(planes[0].get(), firstPlane.get(), size_t(kPlaneSide) * kPlaneSide * sampleBytes);
  }

  void defineTips(int depth) const {
    // The entry is looked up at each call, so the tips go to whichever routine the live table
    // holds at that moment. Row bytes follow the depth: 256 for 8-bit tips, 512 for 16-bit ones.
    auto define = reinterpret_cast<DefineTipsFn*>(host->table(kPaint)[kVexelPaintSlotDefineTips]);
    if (depth == 8)
      define(tips8.get(), kTip, kTip, kTip, 8, kTipCount);
    else
      define(tips16.get(), kTip, kTip, 2 * kTip, 16, kTipCount);
  }
};

// A fixed start gives the same buffers in each process. The state runs on from buffer to buffer,
// so reordering the fills in MakeBuffers changes their contents. It must not be zero, since shifts
// and exclusive-ors would then yield zero for good.
uint64_t sSeed = 0x2545F4914F6CDD1Dull;
uint8_t NextByte() {
  sSeed ^= sSeed << 13;
  sSeed ^= sSeed >> 7;
  sSeed ^= sSeed << 17;
  return static_cast<uint8_t>(sSeed >> 24);
}

// Coverage falls with the squared distance from the tip's centre, which lies between pixels 127
// and 128. Truncation keeps the peak at 254: at (127, 127) r is about 0.00003 and 255 * (1 - r) is
// just under 255. At row 127, column 0, r is about 0.992 and the result is 1; in the corners r
// passes 1 and the result is 0.
uint8_t SoftCoverage(int32_t y, int32_t x) {
  double dy = (y - 127.5) / 128.0, dx = (x - 127.5) / 128.0;
  double r = dy * dy + dx * dx;
  return r >= 1.0 ? 0 : static_cast<uint8_t>(255.0 * (1.0 - r));
}

// Allocates and fills the buffers, then gives the host its noise table and an 8-bit tip set. The
// saved copy of plane 0 is taken here, before a case can write to the plane.
std::shared_ptr<PaintBuffers> MakeBuffers(Host& host) {
  auto b = std::make_shared<PaintBuffers>();
  b->host = &host;
  const size_t tipBytes = size_t(kTip) * kTip;
  b->tips8.reset(new uint8_t[tipBytes * kTipCount]);
  b->tips16.reset(new uint8_t[2 * tipBytes * kTipCount]);
  for (int32_t i = 0; i < kTipCount; ++i) {
    for (int32_t y = 0; y < kTip; ++y) {
      for (int32_t x = 0; x < kTip; ++x) {
        // Tips 5 to 7 get random bytes as well, so they hold defined values before a routine
        // writes them.
        uint8_t c = i == 0 ? SoftCoverage(y, x) : i == 3 ? 0 : i == 4 ? 255 : NextByte();
        b->tips8[i * tipBytes + y * kTip + x] = c;
        // 16-bit coverage runs from 0 to 32768, not 65535. The soft tip is rescaled from its 8-bit
        // value with rounding: 255 gives 32768 and 128 gives 16448. Random tips draw a fresh byte,
        // so they don't match their 8-bit counterparts, and reach at most 255 << 7 = 32640.
        uint16_t deep = static_cast<uint16_t>(i == 0   ? (c * 32768 + 127) / 255
                                              : i == 3 ? 0
                                              : i == 4 ? 32768
                                                       : (NextByte() << 7));
        // The 16-bit tips live in a byte array, so the value is copied in as two bytes in the
        // machine's own order.
        std::memcpy(&b->tips16[2 * (i * tipBytes + y * kTip + x)], &deep, 2);
      }
    }
  }
  const size_t planeBytes = size_t(kPlaneSide) * kPlaneSide * 2;  // room for 16-bit planes
  for (auto& p : b->planes) {
    p.reset(new uint8_t[planeBytes]);
    // Clearing the top bit keeps samples valid at both depths: two such bytes read as one 16-bit
    // sample give at most 0x7F7F = 32639, below the full scale of 32768.
    for (size_t i = 0; i < planeBytes; ++i) p[i] = static_cast<uint8_t>(NextByte() & 0x7F);
  }
  b->firstPlane.reset(new uint8_t[planeBytes]);
  std::memcpy(b->firstPlane.get(), b->planes[0].get(), planeBytes);
  b->source.reset(new uint8_t[planeBytes / 2]);
  for (size_t i = 0; i < planeBytes / 2; ++i) b->source[i] = NextByte();
  b->noise.reset(new uint8_t[kNoiseWrap + 4 * kTip]);
  for (int32_t i = 0; i < kNoiseWrap + 4 * kTip; ++i) b->noise[i] = NextByte();
  // Length and wrap are passed separately: 66560 bytes exist, of which the first 65536 lie before
  // the wrap.
  reinterpret_cast<SetNoiseTableFn*>(host.table(kCore)[kVexelCoreSlotSetNoiseTable])(b->noise.get(),
                                                                                     kNoiseWrap + 4 * kTip, kNoiseWrap);
  const size_t fieldValues = size_t(kPlaneSide) * (kPlaneSide + 64);
  b->field.reset(new int16_t[fieldValues]);
  for (size_t i = 0; i < fieldValues; ++i) b->field[i] = static_cast<int16_t>(int32_t(NextByte()) - 128);
  b->rowOffsets.reset(new uint16_t[kPlaneSide]);
  // Offsets stay below 1024 and differ from row to row: rows 0, 1 and 2 get 0, 37 and 74, and row
  // 28 gets 1036 % 1024 = 12.
  for (int32_t y = 0; y < kPlaneSide; ++y) b->rowOffsets[y] = static_cast<uint16_t>((y * 37) % 1024);
  b->defineTips(8);
  return b;
}

// A stamp of each grid position, on a plane of 2048x2048 samples.
template <class Stamp>
void EveryPosition(int32_t sampleBytes, const Stamp& stamp) {
  // Passes the byte offset of each tip-sized cell. The steps equal the tip's side, so the 64
  // stamps tile the plane without overlap. For gy = 1, gx = 2 the offset is 524288 + 512 = 524800
  // with one byte per sample, and twice that with two.
  for (int32_t gy = 0; gy < kGrid; ++gy)
    for (int32_t gx = 0; gx < kGrid; ++gx)
      stamp(static_cast<intptr_t>(gy) * kTip * kPlaneSide * sampleBytes + intptr_t(gx) * kTip * sampleBytes);
}

}  // namespace

std::vector<BenchCase> PaintBenchCases(Host& host) {
  auto b = MakeBuffers(host);
  const uint32_t paint = kPaint;
  // 64 stamps of 65536 pixels make 4194304 pixels per run; the byte counts of the tip cases are
  // multiples of this.
  const double stamps = kGrid * kGrid, pixels = stamps * kTip * kTip;
  std::vector<BenchCase> cases;
  // 8-bit stamps: reads tip and destination, writes destination.
  auto stamp8 = [&](const std::string& name, int slot, double bytesPerPixel, auto call, bool restore = false) {
    cases.push_back({name, pixels * bytesPerPixel,
                     [b, call](void* routine) {
                       // Defined again on each run, because an earlier case may have left 16-bit
                       // tips in the host.
                       b->defineTips(8);
                       EveryPosition(1, [&](intptr_t at) { call(routine, b->planes[0].get() + at); });
                     },
                     paint, slot});
    // Needed where a stamp uses up its own work: a max stamp only raises samples, so repeated on
    // the same plane it would soon find none left to change.
    if (restore) cases.back().reset = [b] { b->restoreFirstPlane(1); };
  };
  auto stamp16 = [&](const std::string& name, int slot, auto call, bool restore = false) {
    // Six bytes per pixel: two read from the tip, two read from the plane and two written back.
    cases.push_back(
        {name, pixels * 6,
         [b, call](void* routine) {
           b->defineTips(16);
           // The offset is in bytes, so it is added before the cast to 16-bit samples; added after
           // it, it would count double.
           EveryPosition(2, [&](intptr_t at) { call(routine, reinterpret_cast<uint16_t*>(b->planes[0].get() + at)); });
         },
         paint, slot});
    if (restore) cases.back().reset = [b] { b->restoreFirstPlane(2); };
  };
  // Tip-deriving routines: 64 passes over one 256x256 tip rectangle.
  auto tips8 = [&](const std::string& name, int slot, auto call) {
    cases.push_back({name, pixels * 3,
                     [b, call](void* routine) {
                       b->defineTips(8);
                       // No plane is involved, so the same rectangle is worked 64 times to match
                       // the pixel count of a stamp case.
                       for (int i = 0; i < kGrid * kGrid; ++i) call(routine);
                     },
                     paint, slot});
  };
  // Samples per plane row, which is also the row bytes of an 8-bit plane. The 16-bit calls pass 2
  // * stride = 4096 bytes. Being constexpr, it needs no capture in the lambdas.
  constexpr int32_t stride = kPlaneSide;
  // Tips 0, 4 and 3 time partial, full and no coverage, the inputs where a routine can take
  // different paths.
  for (int32_t tip : {0, 4, 3}) {
    std::string suffix = tip == 0 ? "" : tip == 4 ? " full" : " zero";
    stamp8("BrushTip" + suffix, 4, 3,
           [tip](void* r, uint8_t* d) { reinterpret_cast<BrushFn*>(r)(tip, 0, 0, kTip, kTip, d, stride, 200); });
  }
  // The restored plane holds bytes up to 127, so with a value of 200 each sample starts below the
  // target and has room to rise.
  for (int32_t tip : {0, 4, 3}) {
    stamp8(
        tip == 0   ? "MaxBrushTip"
        : tip == 4 ? "MaxBrushTip full"
                   : "MaxBrushTip zero",
        5, 3, [tip](void* r, uint8_t* d) { reinterpret_cast<BrushFn*>(r)(tip, 0, 0, kTip, kTip, d, stride, 200); },
        tip != 3);  // a zero stamp leaves the plane as it is
  }
  stamp8("PencilTip", 7, 3,
         [](void* r, uint8_t* d) { reinterpret_cast<PencilFn*>(r)(0, 128, 0, 0, kTip, kTip, d, stride, 200); });
  stamp8("MaxPencilTip", 9, 3,
         [](void* r, uint8_t* d) { reinterpret_cast<PencilFn*>(r)(0, 128, 0, 0, kTip, kTip, d, stride, 100); });
  for (int32_t tip : {0, 4, 3}) {
    std::string suffix = tip == 0 ? "" : tip == 4 ? " full" : " zero";
    stamp8("AirbrushTip" + suffix, 10, 5,
           [tip](void* r, uint8_t* d) { reinterpret_cast<AirbrushFn*>(r)(tip, 0, 0, kTip, kTip, d, stride, 200, 90); });
  }
  for (int32_t tip : {0, 4, 3}) {
    stamp8(tip == 0   ? "ScaleStampTip"
           : tip == 4 ? "ScaleStampTip full"
                      : "ScaleStampTip zero",
           13, 6, [tip](void* r, uint8_t* d) {
             reinterpret_cast<ScaleStampFn*>(r)(tip, 1, 0, 0, kTip, kTip, d, stride, 150);
           });
  }
  stamp8("StampTip", 17, 4,
         [](void* r, uint8_t* d) { reinterpret_cast<StampFn*>(r)(0, 1, 0, 0, kTip, kTip, d, stride); });
  stamp8("StampTip full", 17, 4,
         [](void* r, uint8_t* d) { reinterpret_cast<StampFn*>(r)(4, 1, 0, 0, kTip, kTip, d, stride); });
  stamp8("StampTip zero", 17, 4,
         [](void* r, uint8_t* d) { reinterpret_cast<StampFn*>(r)(3, 1, 0, 0, kTip, kTip, d, stride); });
  // Moves tip 5 toward tip 1 at opacity 100. Opacity 0 or 255 would make the host's plain routine
  // return before its pixel loop and leave nothing to time.
  tips8("BlendTips", 18, [](void* r) { reinterpret_cast<BlendTipsFn*>(r)(1, 5, 1, 0, 0, kTip, kTip, 100); });
  {
    // Added directly because stamp8 hands its callback one plane. Seven bytes per pixel are one of
    // tip plus a read and a write on each of three planes; the four-plane case counts nine in the
    // same way.
    cases.push_back({"Pencil3Tips", pixels * 7,
                     [b](void* r) {
                       b->defineTips(8);
                       EveryPosition(1, [&](intptr_t at) {
                         reinterpret_cast<Pencil3Fn*>(r)(0, 128, 0, 0, kTip, kTip, b->planes[0].get() + at,
                                                         b->planes[1].get() + at, b->planes[2].get() + at, stride, 1, 2,
                                                         3);
                       });
                     },
                     paint, kVexelPaintSlotPencil3Tips});
    cases.push_back({"Pencil4Tips", pixels * 9,
                     [b](void* r) {
                       b->defineTips(8);
                       EveryPosition(1, [&](intptr_t at) {
                         reinterpret_cast<Pencil4Fn*>(r)(0, 128, 0, 0, kTip, kTip, b->planes[0].get() + at,
                                                         b->planes[1].get() + at, b->planes[2].get() + at,
                                                         b->planes[3].get() + at, stride, 1, 2, 3, 4);
                       });
                     },
                     paint, kVexelPaintSlotPencil4Tips});
  }
  // The fourth byte per pixel is the result written to tip 5. The parameter types match those of
  // the stamp routines, so StampFn serves for the cast.
  for (int32_t tip : {0, 4, 3}) {
    stamp8(tip == 0   ? "CrossBrush"
           : tip == 4 ? "CrossBrush full"
                      : "CrossBrush zero",
           38, 4, [tip](void* r, uint8_t* d) { reinterpret_cast<StampFn*>(r)(tip, 5, 0, 0, kTip, kTip, d, stride); });
  }
  tips8("ScaleBrush", 39, [](void* r) { reinterpret_cast<ScaleBrushFn*>(r)(1, 6, 0, 0, kTip, kTip, 100); });

  for (int32_t tip : {0, 4, 3}) {
    std::string suffix = tip == 0 ? "" : tip == 4 ? " full" : " zero";
    stamp16("BrushTip16M16" + suffix, 56, [tip](void* r, uint16_t* d) {
      reinterpret_cast<Brush16Fn*>(r)(tip, 0, 0, kTip, kTip, d, 2 * stride, 20000);
    });
  }
  // The full and soft tips need plane 0 restored, as in the 8-bit max cases; the zero tip changes
  // no sample and goes without.
  stamp16(
      "MaxBrushTip16M16 full", 82,
      [](void* r, uint16_t* d) { reinterpret_cast<Brush16Fn*>(r)(4, 0, 0, kTip, kTip, d, 2 * stride, 20000); }, true);
  stamp16("MaxBrushTip16M16 zero", 82,
          [](void* r, uint16_t* d) { reinterpret_cast<Brush16Fn*>(r)(3, 0, 0, kTip, kTip, d, 2 * stride, 20000); });
  stamp16(
      "MaxBrushTip16M16", 82,
      [](void* r, uint16_t* d) { reinterpret_cast<Brush16Fn*>(r)(0, 0, 0, kTip, kTip, d, 2 * stride, 20000); }, true);
  stamp16("AirbrushTip16M16", 62, [](void* r, uint16_t* d) {
    reinterpret_cast<Airbrush16Fn*>(r)(0, 0, 0, kTip, kTip, d, 2 * stride, 20000, 12000);
  });
  stamp16("AirbrushTip16M16 full", 62, [](void* r, uint16_t* d) {
    reinterpret_cast<Airbrush16Fn*>(r)(4, 0, 0, kTip, kTip, d, 2 * stride, 20000, 12000);
  });
  stamp16("AirbrushTip16M16 zero", 62, [](void* r, uint16_t* d) {
    reinterpret_cast<Airbrush16Fn*>(r)(3, 0, 0, kTip, kTip, d, 2 * stride, 20000, 12000);
  });
  // The threshold 16384 is half of full 16-bit coverage.
  stamp16("PencilTip16M16", 59, [](void* r, uint16_t* d) {
    reinterpret_cast<Pencil16Fn*>(r)(0, 16384, 0, 0, kTip, kTip, d, 2 * stride, 20000);
  });
  stamp16("MaxPencilTip16M16", 83, [](void* r, uint16_t* d) {
    reinterpret_cast<Pencil16Fn*>(r)(0, 16384, 0, 0, kTip, kTip, d, 2 * stride, 20000);
  });
  // Pushed by hand because it derives a tip at 16 bits, while the tips8 helper defines 8-bit ones.
  // Two bytes are read and two written per pixel.
  cases.push_back({"ScaleBrush16", pixels * 4,
                   [b](void* r) {
                     b->defineTips(16);
                     for (int i = 0; i < kGrid * kGrid; ++i)
                       reinterpret_cast<ScaleBrushFn*>(r)(1, 6, 0, 0, kTip, kTip, 20000);
                   },
                   paint, kVexelPaintSlotScaleBrush16});
  // Uses no tips, so it defines none, and its routine comes from the filter table. Four bytes per
  // pixel are one of source, two of field and one written.
  cases.push_back({"AddNoiseRect 2048x2048", double(kPlaneSide) * kPlaneSide * 4,
                   [b](void* r) {
                     reinterpret_cast<AddNoiseRectFn*>(r)(b->source.get(), b->planes[0].get(), kPlaneSide, kPlaneSide,
                                                          kPlaneSide, kPlaneSide, b->field.get(), b->rowOffsets.get(),
                                                          0, 3);
                   },
                   kFilter, kVexelFilterSlotAddNoiseRect});
  return cases;
}

namespace {

int RunPaintBench(const CommandArguments& arguments) { return RunBenchCommand("paint", arguments, PaintBenchCases); }

// Registers the command from a static constructor, before main runs, so no other code has to name
// it.
CommandRegistrar sPaintBench("bench", "paint", "time the tip routines and add noise against the host's plain routines",
                             RunPaintBench);

}  // namespace

}  // namespace vexel::host
