// The stepped move: destination[r * DR + c * DC] = source[r * SR + c * SC],
// with its block transposes, mirror and channel pack / unpack.
#include "frame/globals.h"
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

// ---- block transposes: destination row j, byte i = source row i, byte j

// 32-bit loads and stores; little-endian words, so byte j of a word is bits 8j.
void Rotate4BlockClockWise90(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride) {
  uint32_t w[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&w[i], src + intptr_t{i} * srcStride, 4);
  for (int j = 0; j < 4; ++j) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= ((w[i] >> (8 * j)) & 0xFF) << (8 * i);
    std::memcpy(dst + intptr_t{j} * dstStride, &out, 4);
  }
}

// Destination row j, byte i = source row i, byte 3 - j.
void Rotate4BlockCounterClockWise90(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride) {
  Rotate4BlockClockWise90(src, dst + intptr_t{3} * dstStride, srcStride, -dstStride);
}

void Rotate8BlockClockWise90(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride) {
  for (int a = 0; a < 8; a += 4)
    for (int b = 0; b < 8; b += 4)
      Rotate4BlockClockWise90(src + intptr_t{a} * srcStride + b, dst + intptr_t{b} * dstStride + a, srcStride,
                              dstStride);
}

namespace {

// N rows of N lanes, transposed by log2(N) rounds of pairing row i with row
// i + N/2 and interleaving their halves.
template <class V, int N>
VEXEL_INLINE void zipTranspose(V (&rows)[N]) {
  static_assert(kLanes<V> == N);
  for (int round = 1; round < N; round *= 2) {
    V next[N];
    for (int i = 0; i < N / 2; ++i) {
      next[2 * i] = zipLow(rows[i], rows[i + N / 2]);
      next[2 * i + 1] = zipHigh(rows[i], rows[i + N / 2]);
    }
    for (int i = 0; i < N; ++i) rows[i] = next[i];
  }
}

}  // namespace

void Rotate16BlockClockWise90(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride) {
  if constexpr (kVectorBytes == 16) {
    VecU8 rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = load<VecU8>(src + intptr_t{i} * srcStride);
    zipTranspose(rows);
    for (int j = 0; j < 16; ++j) store(dst + intptr_t{j} * dstStride, rows[j]);
  } else {
    // Sixteen bytes a row, widened to sixteen 16-bit lanes.
    VecU16 rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = loadWidenU8(src + intptr_t{i} * srcStride);
    zipTranspose(rows);
    for (int j = 0; j < 16; ++j) storeLowBytes(dst + intptr_t{j} * dstStride, rows[j]);
  }
}

namespace {

// The wide form's 32 x 32 tile: one whole-vector transpose where vectors
// are 32 bytes, four 16 x 16 ones two by two otherwise.
void rotate32Block(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride) {
  if constexpr (kVectorBytes == 32) {
    VecU8 rows[32];
    for (int i = 0; i < 32; ++i) rows[i] = load<VecU8>(src + intptr_t{i} * srcStride);
    zipTranspose(rows);
    for (int j = 0; j < 32; ++j) store(dst + intptr_t{j} * dstStride, rows[j]);
  } else {
    for (int a = 0; a < 32; a += 16)
      for (int b = 0; b < 32; b += 16)
        Rotate16BlockClockWise90(src + intptr_t{a} * srcStride + b, dst + intptr_t{b} * dstStride + a, srcStride,
                                 dstStride);
  }
}

using BlockRotation = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t);

struct TileLevel {
  int size;
  BlockRotation rotate;
};
constexpr TileLevel kOrdinaryTiles[] = {{16, Rotate16BlockClockWise90}, {4, Rotate4BlockClockWise90}};
constexpr TileLevel kWideTiles[] = {
    {32, rotate32Block}, {16, Rotate16BlockClockWise90}, {8, Rotate8BlockClockWise90}, {4, Rotate4BlockClockWise90}};

// dst[r * DR + c] = src[r * rowStep + c * SC], rowStep 1 (clockwise) or -1
// (counter-clockwise): strips of the largest tile, the columns they leave
// and the rows after them by the next smaller tile, single bytes last. A
// counter-clockwise tile reads its source rows forwards from the tile's
// last row and writes the destination upwards from its last row (the
// ordinary form's 4 x 4 tiles use the counter-clockwise transpose instead).
struct Transposition {
  const uint8_t* src;
  uint8_t* dst;
  int32_t cols, rowStep, SC, DR;
  const TileLevel* levels;
  int levelCount;
  bool counterClockwise4;

  void tile(const TileLevel& level, int32_t r0, int32_t c0) const {
    const uint8_t* s = src + intptr_t{c0} * SC;
    uint8_t* d = dst + intptr_t{r0} * DR + c0;
    const int T = level.size;
    if (rowStep == 1)
      level.rotate(s + r0, d, SC, DR);
    else if (T == 4 && counterClockwise4)
      Rotate4BlockCounterClockWise90(s - r0 - 3, d, SC, DR);
    else
      level.rotate(s - r0 - (T - 1), d + intptr_t{T - 1} * DR, SC, -DR);
  }
  // Rows [r0, r1), columns [c0, cols).
  void region(int32_t r0, int32_t r1, int32_t c0, int level) const {
    if (level == levelCount) {
      for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < cols; ++c) dst[intptr_t{r} * DR + c] = src[intptr_t{r} * rowStep + intptr_t{c} * SC];
      return;
    }
    const int T = levels[level].size;
    int32_t r = r0;
    for (; r + T <= r1; r += T) {
      int32_t c = c0;
      for (; c + T <= cols; c += T) tile(levels[level], r, c);
      if (c < cols) region(r, r + T, c, level + 1);
    }
    if (r < r1) region(r, r1, c0, level + 1);
  }
};

// D[k] = S[n - 1 - k].
VEXEL_INLINE void reverseRun(const uint8_t* s, uint8_t* d, intptr_t n) {
  constexpr intptr_t V = kVectorBytes;
  if (n < V) {
    for (intptr_t k = 0; k < n; ++k) d[k] = s[n - 1 - k];
    return;
  }
  intptr_t k = 0;
  for (; k + V <= n; k += V) store(d + k, reverseBytes(load<VecU8>(s + n - k - V)));
  if (k < n) store(d + n - V, reverseBytes(load<VecU8>(s)));
}

// Rows written upwards in memory from a source read downwards.
void mirrorRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t SR, int32_t DR, int32_t DC) {
  if (DC < 0)
    dst -= cols - 1;
  else
    src -= cols - 1;
  for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) reverseRun(src, dst, cols);
}

// The channel steps with their own loops: one channel of 2- to 8-byte
// pixels, gathered to (by byte shuffles) or scattered from a contiguous row.
constexpr bool isChannelStep(int32_t n) { return n == 2 || n == 3 || n == 4 || n == 5 || n == 6 || n == 8; }

// A block of V columns (one 16-column group a 16-byte lane) and its N
// vectors of interleaved bytes. Interleaved group q (16 bytes) belongs to
// lane q / N and holds that lane's bytes 16 (q % N) to 16 (q % N) + 15;
// vector j holds groups (V / 16) j and up. gather[j] moves the channel's
// bytes of vector j to their columns, zero elsewhere.
template <int N>
struct ChannelShuffles {
  uint8_t gather[N][kVectorBytes];
  constexpr ChannelShuffles() : gather() {
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < kVectorBytes; ++i) {
        const int q = kVectorBytes / 16 * j + i / 16, from = N * (i % 16) - 16 * (q % N);
        gather[j][i] = from >= 0 && from < 16 ? static_cast<uint8_t>(from) : uint8_t{0x80};
      }
  }
};

// Where vectors are 32 bytes, vector j's groups belong to lanes 2j / N and
// (2j + 1) / N: both lanes (0), the low lane twice (1) or the high lane twice (2).
constexpr int laneSpan(int N, int j) { return (2 * j) / N != (2 * j + 1) / N ? 0 : (2 * j) / N == 0 ? 1 : 2; }

// A block of V columns at column c spans the interleaved bytes N * c to
// N * (c + V) - 1, inside the row while c + V < cols (its last byte is
// N * (cols - 1)). The blocks run while they fit; one more, ending at the
// column before the last, overlaps the one before it, and the last column
// is moved alone. Rows too short for a block, and the scalar form, take the
// bytes one at a time.
template <class Block>
VEXEL_INLINE void blockRow(int32_t cols, Block block) {
  constexpr int32_t V = kVectorBytes;
  int32_t c = 0;
  for (; c + V < cols; c += V) block(c);
  if (c != 0 && c < cols - 1) block(cols - 1 - V);
}

// One byte store a column: the bytes between the channel's are not this
// call's to write (another thread may be writing them, and no byte-masked
// vector store exists in these forms), so no vector read-modify-write.
template <int N>
VEXEL_INLINE void pack(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) {
    int32_t c = 0;
    for (; c + 4 <= cols; c += 4)
      dst[c * N] = src[c], dst[(c + 1) * N] = src[c + 1], dst[(c + 2) * N] = src[c + 2], dst[(c + 3) * N] = src[c + 3];
    for (; c < cols; ++c) dst[c * N] = src[c];
  }
}

template <int N>
VEXEL_INLINE void unpack(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  constexpr int32_t V = kVectorBytes;
  if (VEXEL_FORM == 0 || cols <= V) {
    for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) {
      int32_t c = 0;
      for (; c + 4 <= cols; c += 4)
        dst[c] = src[c * N], dst[c + 1] = src[(c + 1) * N], dst[c + 2] = src[(c + 2) * N],
        dst[c + 3] = src[(c + 3) * N];
      for (; c < cols; ++c) dst[c] = src[c * N];
    }
    return;
  }
  static constexpr ChannelShuffles<N> kShuffles;
  VecU8 gather[N];
  for (int j = 0; j < N; ++j) gather[j] = load<VecU8>(kShuffles.gather[j]);
  for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) {
    blockRow(cols, [&](int32_t c) {
      // Each lane's columns from both lanes of the vectors in span 0, and
      // from both lanes of those in spans 1 and 2 folded into one.
      VecU8 both = zero<VecU8>(), low = zero<VecU8>(), high = zero<VecU8>();
      const uint8_t* s = src + N * c;
      for (int j = 0; j < N; ++j) {
        const VecU8 t = shuffleBytes(load<VecU8>(s + V * j), gather[j]);
        if (V == 16 || laneSpan(N, j) == 0)
          both = both | t;
        else if (laneSpan(N, j) == 1)
          low = low | t;
        else
          high = high | t;
      }
      if constexpr (V == 32) both = both | joinLowHalves(low, high) | joinHighHalves(low, high);
      store(dst + c, both);
    });
    dst[cols - 1] = src[(cols - 1) * N];
  }
}

// Column step n of the channel steps above.
template <template <int> class Move>
VEXEL_INLINE void byChannelStep(int32_t n, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t SR,
                                int32_t DR) {
  switch (n) {
    case 2:
      return Move<2>::run(src, dst, rows, cols, SR, DR);
    case 3:
      return Move<3>::run(src, dst, rows, cols, SR, DR);
    case 4:
      return Move<4>::run(src, dst, rows, cols, SR, DR);
    case 5:
      return Move<5>::run(src, dst, rows, cols, SR, DR);
    case 6:
      return Move<6>::run(src, dst, rows, cols, SR, DR);
    default:
      return Move<8>::run(src, dst, rows, cols, SR, DR);
  }
}
template <int N>
struct Pack {
  static void run(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
    pack<N>(s, d, rows, cols, SR, DR);
  }
};
template <int N>
struct Unpack {
  static void run(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
    unpack<N>(s, d, rows, cols, SR, DR);
  }
};

}  // namespace

void DoPack3(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  pack<3>(s, d, rows, cols, SR, DR);
}
void DoPack4(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  pack<4>(s, d, rows, cols, SR, DR);
}
void DoPack5(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  pack<5>(s, d, rows, cols, SR, DR);
}
void DoUnPack3(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  unpack<3>(s, d, rows, cols, SR, DR);
}
void DoUnPack4(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  unpack<4>(s, d, rows, cols, SR, DR);
}
void DoUnPack5(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t SR, int32_t DR) {
  unpack<5>(s, d, rows, cols, SR, DR);
}

namespace {

using MoveRectFunction = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using SetBytesFunction = void(uint8_t*, int32_t, uint8_t);

// Out of line, so a short row does not pay its prologue (a realigned stack
// and six saved registers).
template <bool Wide>
[[gnu::noinline]] void stepMove(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t SR, int32_t DR,
                                int32_t SC, int32_t DC) {
  if (rows <= 0 || cols <= 0) return;
  if (SC == 1 && DC == 1) {
    SuiteRoutine<MoveRectFunction>(theGlobalData.memoSuite, kVexelMemorySlotMoveRect)(src, dst, rows, cols, SR, DR);
    return;
  }
  if (SC == 0) {
    if (DC == 1 && cols >= 32) {
      auto* setBytes = SuiteRoutine<SetBytesFunction>(theGlobalData.memoSuite, kVexelMemorySlotSetBytes);
      for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) setBytes(dst, cols, *src);
    } else {
      for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) {
        const uint8_t v = *src;
        for (int32_t c = 0; c < cols; ++c) dst[intptr_t{c} * DC] = v;
      }
    }
    return;
  }
  if (cols >= 16 && ((SC == 1 && DC == -1) || (SC == -1 && DC == 1))) {
    mirrorRect(src, dst, rows, cols, SR, DR, DC);
    return;
  }
  // Normalise so the destination is written along contiguous rows.
  if (SC == 1 && SR > 0) {
    const int32_t oldRows = rows, oldCols = cols, oldSR = SR, oldDC = DC;
    if (DR == 1 && DC > 0) {
      rows = oldCols, cols = oldRows, SR = 1, SC = oldSR, DR = oldDC, DC = 1;
    } else if (DR == 1 && DC < 0) {
      rows = oldCols, cols = oldRows, DR = -oldDC, DC = 1, SR = -1, SC = oldSR;
      src += oldCols - 1;
      dst += intptr_t{oldCols - 1} * oldDC;
    } else if (DR == -1 && DC > 0) {
      rows = oldCols, cols = oldRows, DR = oldDC, DC = 1, SR = 1, SC = -oldSR;
      src += intptr_t{oldRows - 1} * oldSR;
      dst -= oldRows - 1;
    }
  }
  const bool clockwise = SR == 1 && DC == 1 && SC != 0 && DR > 0;
  if (clockwise || (SR == -1 && DC == 1 && SC > 0 && DR > 0)) {
    const Transposition t{src, dst, cols, SR, SC, DR, Wide ? kWideTiles : kOrdinaryTiles, Wide ? 4 : 2, !Wide};
    t.region(0, rows, 0, 0);
    return;
  }
  // Channel packing and unpacking (both forms: the bytes are the same).
  if (SC == 1 && isChannelStep(DC)) return byChannelStep<Pack>(DC, src, dst, rows, cols, SR, DR);
  if (DC == 1 && isChannelStep(SC)) return byChannelStep<Unpack>(SC, src, dst, rows, cols, SR, DR);
  // The generic loop (the short, unrolled and long-step loops of the
  // dispatch give the same bytes; the compiler unrolls this one).
  // A contiguous destination row gathers eight bytes a store.
  const intptr_t sc = SC, dc = DC;
  for (int32_t y = 0; y < rows; ++y, src += SR, dst += DR) {
    int32_t c = 0;
    if (DC == 1) {
      for (; c + 8 <= cols; c += 8) {
        const uint8_t* s = src + c * sc;
        const uint8_t b[8] = {s[0], s[sc], s[2 * sc], s[3 * sc], s[4 * sc], s[5 * sc], s[6 * sc], s[7 * sc]};
        std::memcpy(dst + c, b, 8);
      }
    }
    for (; c < cols; ++c) dst[c * dc] = src[c * sc];
  }
}

// A single short row that is neither a plain copy (the live table's move
// does that) nor a mirror: the bytes one at a time. The dispatch's set-up
// costs more than the few bytes of such a call.
VEXEL_INLINE bool isShortRow(int32_t rows, int32_t cols, int32_t SC, int32_t DC) {
  return rows == 1 && cols > 0 && cols < 32 && !((SC == 1 || SC == -1) && (DC == 1 || DC == -1));
}

VEXEL_INLINE void moveShortRow(const uint8_t* src, uint8_t* dst, int32_t cols, intptr_t SC, intptr_t DC) {
  VEXEL_SCALAR_LOOP
  for (int32_t c = 0; c < cols; ++c) dst[c * DC] = src[c * SC];
}

}  // namespace

// The short row's loop is kept scalar (a vector version of it would only be
// an alias-checked copy, which never runs there) and starts on a 32-byte
// boundary: a loop that straddles one costs a few cycles a call.
#if defined(__clang__)
#define VEXEL_SHORT_ROW_ENTRY
#else
#define VEXEL_SHORT_ROW_ENTRY [[gnu::optimize("no-tree-vectorize", "no-tree-slp-vectorize", "align-loops=32")]]
#endif

VEXEL_SHORT_ROW_ENTRY void NewStepMoveRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                           int32_t srcRowStep, int32_t dstRowStep, int32_t srcColStep,
                                           int32_t dstColStep) {
  if (isShortRow(rows, cols, srcColStep, dstColStep)) return moveShortRow(src, dst, cols, srcColStep, dstColStep);
  stepMove<false>(src, dst, rows, cols, srcRowStep, dstRowStep, srcColStep, dstColStep);
}
VEXEL_SHORT_ROW_ENTRY void NewStepMoveRect2(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                            int32_t srcRowStep, int32_t dstRowStep, int32_t srcColStep,
                                            int32_t dstColStep) {
  if (isShortRow(rows, cols, srcColStep, dstColStep)) return moveShortRow(src, dst, cols, srcColStep, dstColStep);
  stepMove<true>(src, dst, rows, cols, srcRowStep, dstRowStep, srcColStep, dstColStep);
}
#undef VEXEL_SHORT_ROW_ENTRY

// The internal routines are listed too, so tests can reach every form of them.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewStepMoveRect), VEXEL_ROUTINE(NewStepMoveRect2),
                        VEXEL_ROUTINE(Rotate4BlockClockWise90), VEXEL_ROUTINE(Rotate4BlockCounterClockWise90),
                        VEXEL_ROUTINE(Rotate8BlockClockWise90), VEXEL_ROUTINE(Rotate16BlockClockWise90),
                        VEXEL_ROUTINE(DoPack3), VEXEL_ROUTINE(DoPack4), VEXEL_ROUTINE(DoPack5),
                        VEXEL_ROUTINE(DoUnPack3), VEXEL_ROUTINE(DoUnPack4), VEXEL_ROUTINE(DoUnPack5))

}  // namespace vexel::VEXEL_NS
