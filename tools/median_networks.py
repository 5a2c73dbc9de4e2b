#!/usr/bin/env python3
"""Writes kernels/rank/median_networks.h: the sorting networks of the median's
window columns and, for each window side, the network that takes the median
of the sorted columns.

    python3 tools/median_networks.py > kernels/rank/median_networks.h
    python3 tools/median_networks.py --check    # also checks every network

The median network merges the sorted columns pairwise (odd-even merges, the
merge tree chosen for the fewest steps) and prunes as it goes: an element of a
merged run that has more than v = N*N / 2 elements below it, or above it,
cannot be the median and is replaced by +inf or -inf, which fold out of every
later exchange; steps nothing depends on are dropped at the end. --check
evaluates every network on all its 0-1 inputs (column-sorted inputs for the
median networks), which by the 0-1 principle covers all inputs, up to side
9 (about seven minutes); side 11 has 12^11 such inputs, so it is checked on
four million random ones (and the kernel tests hold it against the host's
routine). It needs numpy.
"""
import itertools
import sys

NEG, POS = "-inf", "+inf"

# Column sorts, (i, j) exchanges putting the smaller value at i: the smallest
# known networks for 3, 5 and 7 values, Batcher's for more.
COLUMN_SORTS = {
    3: [(0, 1), (1, 2), (0, 1)],
    5: [(0, 1), (3, 4), (2, 4), (2, 3), (0, 3), (0, 2), (1, 4), (1, 3), (1, 2)],
    7: [(0, 6), (2, 3), (4, 5), (0, 2), (1, 4), (3, 6), (0, 1), (2, 5), (3, 4),
        (1, 2), (4, 6), (2, 3), (4, 5), (1, 2), (3, 4), (5, 6)],
}




def merge_exchange(n):
    """Batcher's merge exchange (Knuth's algorithm 5.2.2M) for n values."""
    t = (n - 1).bit_length()
    steps = []
    p = 1 << (t - 1)
    while p > 0:
        q, r, d = 1 << (t - 1), 0, p
        while True:
            steps += [(i, i + d) for i in range(n - d) if i & p == r]
            if q == p:
                break
            d, q, r = q - p, q >> 1, p
        p >>= 1
    return steps


for side in (9, 11):
    COLUMN_SORTS[side] = merge_exchange(side)


class Network:
    """Straight-line minimum/maximum code; values are input names, earlier
    step numbers or the constants NEG and POS."""

    def __init__(self, inputs):
        self.steps = []  # (number, "Lower" or "Upper", a, b)
        self.next = inputs

    def exchange(self, a, b):
        if a == NEG or b == POS:
            return a, b
        if b == NEG or a == POS:
            return b, a
        low, high = self.next, self.next + 1
        self.next += 2
        self.steps.append((low, "Lower", a, b))
        self.steps.append((high, "Upper", a, b))
        return low, high

    def merge(self, a, b):
        """Batcher's odd-even merge of two ascending runs of any lengths."""
        if not a:
            return list(b)
        if not b:
            return list(a)
        if len(a) == 1 and len(b) == 1:
            return list(self.exchange(a[0], b[0]))
        even = self.merge(a[0::2], b[0::2])
        odd = self.merge(a[1::2], b[1::2])
        out = [even[0]]
        i = 0
        while i < len(odd) and i + 1 < len(even):
            out += self.exchange(odd[i], even[i + 1])
            i += 1
        out += odd[i:] + even[i + 1:]
        return out

    def step(self, op, a, b):
        self.steps.append((self.next, op, a, b))
        self.next += 1
        return self.next - 1

    def prune(self, outputs):
        needed = set(outputs)
        kept = []
        for step in reversed(self.steps):
            if step[0] in needed:
                kept.append(step)
                needed.update(step[2:])
        self.steps = kept[::-1]


def clip(run, rank):
    """Elements of a run that more than `rank` others are known to lie below
    (or above) cannot be the element of that rank: they become constants."""
    n = len(run)
    return [POS if p > rank else NEG if n - 1 - p > rank else e for p, e in enumerate(run)]


def median_network(n, tree):
    """The median of n sorted columns: `tree` is a nested tuple of column
    numbers giving the merge order."""
    net = Network(n * n)
    rank = n * n // 2

    def build(node):
        if isinstance(node, int):
            return clip([("w", node * n + i) for i in range(n)], rank)
        return clip(net.merge(build(node[0]), build(node[1])), rank)

    out = build(tree)[rank]
    net.prune([out])
    return net, out


def trees(columns):
    """Every binary merge tree over the given columns, in order."""
    if len(columns) == 1:
        yield columns[0]
        return
    for k in range(1, len(columns)):
        for left in trees(columns[:k]):
            for right in trees(columns[k:]):
                yield (left, right)


def median_network_3():
    """Side 3 has a shorter form than the merges give: the median of the
    largest of the column minima, the median of the middles and the smallest
    of the maxima."""
    net = Network(9)
    w = [("w", i) for i in range(9)]

    def median3(a, b, c):
        return net.step("Upper", net.step("Lower", a, b), net.step("Lower", net.step("Upper", a, b), c))

    low = net.step("Upper", net.step("Upper", w[0], w[3]), w[6])
    high = net.step("Lower", net.step("Lower", w[2], w[5]), w[8])
    out = median3(low, median3(w[1], w[4], w[7]), high)
    return net, out, None


def best_median_network(n):
    if n == 3:
        return median_network_3()
    best = None
    for tree in trees(list(range(n))):
        net, out = median_network(n, tree)
        if best is None or len(net.steps) < len(best[0].steps):
            best = (net, out, tree)
    return best


def name(value):
    if isinstance(value, tuple):
        return "w[%d]" % value[1]
    return "n%d" % value


def emit(sides):
    out = []
    out.append("""// Selection networks for the small median windows: a sort of each window
// column, then the median of the sorted columns. Written for any T with
// Lower/Upper (minimum/maximum) and Exchange, so the vector body and the
// scalar head and tail run the same network; the median networks read their
// inputs through w[i], an array or anything that loads on indexing.
//
// Generated by tools/median_networks.py (run it from the top of the tree:
// python3 tools/median_networks.py > kernels/rank/median_networks.h); do not
// edit by hand.
#pragma once

#include <type_traits>

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {
namespace median_networks {

VEXEL_INLINE uint8_t Lower(uint8_t a, uint8_t b) { return a < b ? a : b; }
VEXEL_INLINE uint8_t Upper(uint8_t a, uint8_t b) { return a > b ? a : b; }
VEXEL_INLINE VecU8 Lower(VecU8 a, VecU8 b) { return minimum(a, b); }
VEXEL_INLINE VecU8 Upper(VecU8 a, VecU8 b) { return maximum(a, b); }
template <class T>
VEXEL_INLINE void Exchange(T& a, T& b) {
  T low = Lower(a, b);
  b = Upper(a, b);
  a = low;
}
""")
    for n in sides:
        sort = COLUMN_SORTS[n]
        out.append("// Sorts %d values in place, ascending (%d exchanges)." % (n, len(sort)))
        out.append("template <class T>")
        out.append("VEXEL_INLINE void SortColumn%d(T* v) {" % n)
        for i, j in sort:
            out.append("  Exchange(v[%d], v[%d]);" % (i, j))
        out.append("}\n")
    out.append("// The medians of sorted columns come from merging the columns with odd-even")
    out.append("// merges, dropping every element of a merged run that cannot be the median")
    out.append("// (more than half the window known below or above it), and keeping only the")
    out.append("// steps the median depends on.\n")
    for n in sides:
        net, result, tree = best_median_network(n)
        out.append("// The median of %dx%d values held as %d sorted columns (w[column * %d + rank]): %d steps." %
                   (n, n, n, n, len(net.steps)))
        out.append("template <class Window>")
        out.append("VEXEL_INLINE auto MedianOfSortedColumns%d(const Window& w) {" % n)
        out.append("  using T = std::decay_t<decltype(w[0])>;")
        for number, op, a, b in net.steps:
            out.append("  const T n%d = %s(%s, %s);" % (number, op, name(a), name(b)))
        out.append("  return %s;" % name(result))
        out.append("}\n")
    out.append("}  // namespace median_networks")
    out.append("}  // namespace vexel::VEXEL_NS")
    return "\n".join(out) + "\n"


def check_sampled(net, result, n, cases=4000000):
    """Sides too large for every 0-1 input: random column-sorted ones."""
    import numpy as np

    rank = n * n // 2
    generator = np.random.default_rng(1)
    # Zero counts near the balance point make the median's neighbourhood busy.
    zeros = np.clip(generator.normal(n / 2, n / 3, size=(cases, n)).round(), 0, n).astype(np.int32)
    values = {}
    for c in range(n):
        for i in range(n):
            values[("w", c * n + i)] = zeros[:, c] <= i
    for number, op, a, b in net.steps:
        values[number] = (values[a] & values[b]) if op == "Lower" else (values[a] | values[b])
    assert np.array_equal(values[result], zeros.sum(axis=1) <= rank), ("median", n)
    print("side %d: %d steps, checked on %d random column-sorted 0-1 inputs" % (n, len(net.steps), cases),
          file=sys.stderr)


def check(sides):
    import numpy as np

    for n, sort in COLUMN_SORTS.items():
        for bits in itertools.product((0, 1), repeat=n):
            v = list(bits)
            for i, j in sort:
                if v[i] > v[j]:
                    v[i], v[j] = v[j], v[i]
            assert v == sorted(bits), ("column sort", n, bits)
    for n in sides:
        net, result, _ = best_median_network(n)
        rank = n * n // 2
        # Column c of a column-sorted 0-1 input is zeros[c] zeros then ones;
        # the cases are every tuple of zero counts, in chunks of columns.
        head = max(0, n - 6)
        if n > 9:
            check_sampled(net, result, n)
            continue
        for prefix in itertools.product(range(n + 1), repeat=head):
            tail = np.array(list(itertools.product(range(n + 1), repeat=n - head)), dtype=np.int32)
            zeros = np.concatenate([np.tile(np.array(prefix, dtype=np.int32), (len(tail), 1)), tail], axis=1)
            values = {}
            for c in range(n):
                for i in range(n):
                    values[("w", c * n + i)] = zeros[:, c] <= i
            for number, op, a, b in net.steps:
                values[number] = (values[a] & values[b]) if op == "Lower" else (values[a] | values[b])
            expected = zeros.sum(axis=1) <= rank
            assert np.array_equal(values[result], expected), ("median", n, prefix)
        print("side %d: %d steps, checked on %d column-sorted 0-1 inputs" % (n, len(net.steps), (n + 1) ** n),
              file=sys.stderr)


if __name__ == "__main__":
    sides = [3, 5, 7, 9, 11]
    if "--check" in sys.argv[1:]:
        check(sides)
    else:
        sys.stdout.write(emit(sides))
