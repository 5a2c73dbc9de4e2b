#!/usr/bin/env python3
"""Writes kernels/rank/median_networks.h: the sorting networks of the median's
window columns and the networks that take the median of the sorted columns.

    python3 tools/median_networks.py > kernels/rank/median_networks.h
    python3 tools/median_networks.py --check    # checks every network instead

Run it from the top of the tree; --check needs numpy and takes a few seconds.

A median network merges sorted runs pairwise (odd-even merges, the merge tree
chosen for the fewest steps) and prunes as it goes: an element of a merged
run that has more than v = N*N / 2 elements below it, or above it, cannot be
the median and becomes +inf or -inf, which fold out of every later exchange;
steps nothing depends on are dropped at the end. Three kinds are written: one
from the window's N sorted columns (sides 3 to 7), one in three stages whose
first two are shared between neighbouring outputs (sides 7 to 13, see
"merges shared between neighbouring outputs" below), and one for two output
rows at once (sides 7 to 17, see "two output rows at once").

--check evaluates the column sorts on all 0-1 inputs, and the median networks
on column-sorted 0-1 inputs, which by the 0-1 principle covers all inputs:
all of them up to side 7, four million random ones past it (12^11 for side
11 would be too many; the kernel tests hold every side against the host's
routine as well). The two-row networks are checked chained, on random
windows of values 0 to 5 (many ties).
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


for side in (6, 8, 9, 10, 11, 12, 13, 14, 16):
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
    if isinstance(value, tuple) and value[0] == "w":
        return "w[%d]" % value[1]
    if isinstance(value, tuple):
        return "%s(%d, %d)" % value
    return "n%d" % value


# ---- merges shared between neighbouring outputs
#
# For sides 5 to 11 the kernel also keeps, for every column position t, the
# merged runs of columns t, t + 1 (a pair) and t to t + 3 (a quad), each once
# per output row, shared by every window that holds them; a window is then a
# few quads, perhaps a pair and perhaps a column. Runs are clipped like the
# merges above (by the rank of the whole window), so only their live elements
# are kept: c(o, i) is rank i of the column at offset o, p(o, j) and q(o, j)
# live element j of the pair or quad at offset o.

def live(run):
    return [e for e in run if e not in (NEG, POS)]


def as_inputs(run, kind, offset):
    """The run held in a buffer: its live elements become inputs."""
    out, j = [], 0
    for e in run:
        if e in (NEG, POS):
            out.append(e)
        else:
            out.append((kind, offset, j))
            j += 1
    return out


def column_run(n, offset):
    return clip([("c", offset, i) for i in range(n)], n * n // 2)


def pair_network(n):
    net = Network(0)
    run = clip(net.merge(column_run(n, 0), column_run(n, 1)), n * n // 2)
    net.prune(live(run))
    return net, run


def quad_network(n):
    _, pair = pair_network(n)
    net = Network(0)
    run = clip(net.merge(as_inputs(pair, "p", 0), as_inputs(pair, "p", 2)), n * n // 2)
    net.prune(live(run))
    return net, run


def window_groups(n):
    """The window as quads, then a pair and a column where they are left."""
    groups, offset = [], 0
    while n - offset >= 4:
        groups.append(("q", offset))
        offset += 4
    if n - offset >= 2:
        groups.append(("p", offset))
        offset += 2
    if n - offset == 1:
        groups.append(("c", offset))
    return groups


def shared_median_network(n):
    rank = n * n // 2
    _, pair = pair_network(n)
    _, quad = quad_network(n)
    groups = window_groups(n)

    def run(group):
        kind, offset = group
        if kind == "c":
            return column_run(n, offset)
        return as_inputs(pair if kind == "p" else quad, kind, offset)

    best = None
    for tree in trees(list(range(len(groups)))):
        net = Network(0)

        def build(node):
            if isinstance(node, int):
                return clip(run(groups[node]), rank)
            return clip(net.merge(build(node[0]), build(node[1])), rank)

        out = build(tree)[rank]
        net.prune([out])
        if best is None or len(net.steps) < len(best[0].steps):
            best = (net, out)
    return best


def emit_shared(n):
    out = []
    pair_net, pair = pair_network(n)
    quad_net, quad = quad_network(n)
    median_net, result = shared_median_network(n)
    groups = ", ".join("%s%d" % g for g in window_groups(n))
    out.append("// Side %d, shared merges: a pair keeps %d of its %d elements, a quad %d of %d; a window is %s." %
               (n, len(live(pair)), len(pair), len(live(quad)), len(quad), groups))
    out.append("constexpr int kPairElements%d = %d;" % (n, len(live(pair))))
    out.append("constexpr int kQuadElements%d = %d;\n" % (n, len(live(quad))))
    for what, net, run, reads in (("Pair", pair_net, pair, "c"), ("Quad", quad_net, quad, "p")):
        out.append("// The live elements of the merged %s at offset 0, to out(j, value): %d steps." %
                   (what.lower(), len(net.steps)))
        out.append("template <class Read, class Out>")
        out.append("VEXEL_INLINE void Merge%s%d(const Read& %s, const Out& out) {" % (what, n, reads))
        out.append("  using T = std::decay_t<decltype(%s(0, 0))>;" % reads)
        for number, op, a, b in net.steps:
            out.append("  const T n%d = %s(%s, %s);" % (number, op, name(a), name(b)))
        for j, e in enumerate(live(run)):
            out.append("  out(%d, %s);" % (j, name(e)))
        out.append("}\n")
    kinds = sorted({g[0] for g in window_groups(n)} | {"c"})
    params = ", ".join("const %s& %s" % (k.upper(), k) for k in kinds)
    out.append("// The median of the window from its quads, pairs and columns: %d steps." % len(median_net.steps))
    out.append("template <%s>" % ", ".join("class %s" % k.upper() for k in kinds))
    out.append("VEXEL_INLINE auto MedianOfMerges%d(%s) {" % (n, params))
    out.append("  using T = std::decay_t<decltype(c(0, 0))>;")
    for k in kinds:
        if not any(isinstance(x, tuple) and x[0] == k for st in median_net.steps for x in st[2:]) and \
                not (isinstance(result, tuple) and result[0] == k):
            out.append("  (void)%s;" % k)
    for number, op, a, b in median_net.steps:
        out.append("  const T n%d = %s(%s, %s);" % (number, op, name(a), name(b)))
    out.append("  return %s;" % name(result))
    out.append("}\n")
    return out


def check_shared(n, cases=4000000):
    """The three stages chained, on every column-sorted 0-1 window up to side
    7, on random ones past it."""
    import numpy as np

    rank = n * n // 2
    if n <= 7:
        zeros = np.array(list(itertools.product(range(n + 1), repeat=n)), dtype=np.int32)
    else:
        generator = np.random.default_rng(2)
        zeros = np.clip(generator.normal(n / 2, n / 3, size=(cases, n)).round(), 0, n).astype(np.int32)

    def evaluate(net, inputs):
        values = dict(inputs)
        for number, op, a, b in net.steps:
            values[number] = (values[a] & values[b]) if op == "Lower" else (values[a] | values[b])
        return values

    pair_net, pair = pair_network(n)
    quad_net, quad = quad_network(n)
    median_net, result = shared_median_network(n)
    column = lambda t: {("c", o, i): zeros[:, t + o] <= i for o in (0, 1) for i in range(n) if t + o < n}

    def pair_at(t):
        v = evaluate(pair_net, column(t))
        return [v[e] for e in live(pair)]

    def quad_at(t):
        a, b = pair_at(t), pair_at(t + 2)
        inputs = {("p", 0, j): a[j] for j in range(len(a))}
        inputs.update({("p", 2, j): b[j] for j in range(len(b))})
        v = evaluate(quad_net, inputs)
        return [v[e] for e in live(quad)]

    inputs = {}
    for kind, offset in window_groups(n):
        if kind == "c":
            inputs.update({("c", offset, i): zeros[:, offset] <= i for i in range(n)})
        else:
            values = pair_at(offset) if kind == "p" else quad_at(offset)
            inputs.update({(kind, offset, j): v for j, v in enumerate(values)})
    v = evaluate(median_net, inputs)
    assert np.array_equal(v[result], zeros.sum(axis=1) <= rank), ("shared", n)
    print("side %d shared: %d + %d + %d steps, checked on %d column-sorted 0-1 inputs" %
          (n, len(pair_net.steps), len(quad_net.steps), len(median_net.steps), len(zeros)), file=sys.stderr)


# ---- two output rows at once
#
# Outputs (x, y) and (x, y + 1) share every window row but one: the core of
# N - 1 rows from y - r + 1. The core's columns (N - 1 values) are sorted,
# merged in shared pairs and quads and reduced to the candidates once for
# both rows: the N + 1 core elements of ranks v - N to v (v = N*N / 2) in
# order, since the N values of the row each window adds on top (the extra
# row) can move the median by at most N ranks. Clipping a core run by v is
# the same bound as for the whole window (the core has N*N - N elements, so
# v - N from the bottom is v from the top). Each output's median is then
# rank N of its candidates and its extra row (2N + 1 values); the extra row's
# values are sorted along the row in shared runs of 2, 4 and 8 (r(o, j),
# f(o, j), e(o, j): the run of 2, 4 or 8 from offset o; s(o, 0) the row
# value at offset o; k(0, j) candidate j).

def core_run(n, offset):
    return clip([("c", offset, i) for i in range(n - 1)], n * n // 2)


def core_pair_network(n):
    net = Network(0)
    run = clip(net.merge(core_run(n, 0), core_run(n, 1)), n * n // 2)
    net.prune(live(run))
    return net, run


def core_quad_network(n):
    _, pair = core_pair_network(n)
    net = Network(0)
    run = clip(net.merge(as_inputs(pair, "p", 0), as_inputs(pair, "p", 2)), n * n // 2)
    net.prune(live(run))
    return net, run


def candidates_network(n):
    rank = n * n // 2
    _, pair = core_pair_network(n)
    _, quad = core_quad_network(n)
    groups = window_groups(n)

    def run(group):
        kind, offset = group
        if kind == "c":
            return core_run(n, offset)
        return as_inputs(pair if kind == "p" else quad, kind, offset)

    best = None
    for tree in trees(list(range(len(groups)))):
        net = Network(0)

        def build(node):
            if isinstance(node, int):
                return clip(run(groups[node]), rank)
            return clip(net.merge(build(node[0]), build(node[1])), rank)

        out = build(tree)[rank - n:rank + 1]
        net.prune(out)
        if best is None or len(net.steps) < len(best[0].steps):
            best = (net, out)
    return best


def row_groups(n):
    """The extra row as runs of 8, 4 and 2 and a value, from offset 0."""
    groups, offset = [], 0
    for kind, size in (("e", 8), ("f", 4), ("r", 2), ("s", 1)):
        while n - offset >= size:
            groups.append((kind, offset, size))
            offset += size
    return groups


def row_run_network(size):
    """The sorted run of `size` row values from offset 0 from two halves."""
    net = Network(0)
    kind = {2: "s", 4: "r", 8: "f"}[size]
    half = [(kind, 0, j) for j in range(size // 2)]
    other = [(kind, size // 2, j) for j in range(size // 2)]
    if size == 2:
        half, other = [("s", 0, 0)], [("s", 1, 0)]
    run = net.merge(half, other)
    return net, run


def finish_network(n):
    rank = n  # of the 2n + 1 candidates and row values
    groups = [("k", 0, n + 1)] + row_groups(n)
    best = None
    for tree in trees(list(range(len(groups)))):
        net = Network(0)

        def build(node):
            if isinstance(node, int):
                kind, offset, size = groups[node]
                return clip([(kind, offset, j) for j in range(size)], rank)
            return clip(net.merge(build(node[0]), build(node[1])), rank)

        out = build(tree)[rank]
        net.prune([out])
        if best is None or len(net.steps) < len(best[0].steps):
            best = (net, out)
    return best


def emit_steps(out, net):
    for number, op, a, b in net.steps:
        out.append("  const T n%d = %s(%s, %s);" % (number, op, name(a), name(b)))


def emit_two_rows(n):
    out = []
    pair_net, pair = core_pair_network(n)
    quad_net, quad = core_quad_network(n)
    cand_net, cands = candidates_network(n)
    finish_net, result = finish_network(n)
    out.append("// Side %d, two rows at once: a core pair keeps %d of its %d elements, a core quad %d of %d." %
               (n, len(live(pair)), len(pair), len(live(quad)), len(quad)))
    out.append("constexpr int kCorePairElements%d = %d;" % (n, len(live(pair))))
    out.append("constexpr int kCoreQuadElements%d = %d;\n" % (n, len(live(quad))))
    for what, net, run, reads in (("Pair", pair_net, pair, "c"), ("Quad", quad_net, quad, "p")):
        out.append("// The live elements of the merged core %s at offset 0, to out(j, value): %d steps." %
                   (what.lower(), len(net.steps)))
        out.append("template <class Read, class Out>")
        out.append("VEXEL_INLINE void MergeCore%s%d(const Read& %s, const Out& out) {" % (what, n, reads))
        out.append("  using T = std::decay_t<decltype(%s(0, 0))>;" % reads)
        emit_steps(out, net)
        for j, e in enumerate(live(run)):
            out.append("  out(%d, %s);" % (j, name(e)))
        out.append("}\n")
    kinds = ["c", "p", "q"]
    params = ", ".join("const %s& %s" % (k.upper(), k) for k in kinds)
    out.append("// The %d candidates of the core at offset 0, to out(j, value): %d steps." %
               (n + 1, len(cand_net.steps)))
    out.append("template <%s, class Out>" % ", ".join("class %s" % k.upper() for k in kinds))
    out.append("VEXEL_INLINE void CoreCandidates%d(%s, const Out& out) {" % (n, params))
    out.append("  using T = std::decay_t<decltype(c(0, 0))>;")
    used = {x[0] for st in cand_net.steps for x in st[2:] if isinstance(x, tuple)}
    used |= {x[0] for x in cands if isinstance(x, tuple)}
    for k in kinds:
        if k not in used:
            out.append("  (void)%s;" % k)
    emit_steps(out, cand_net)
    for j, e in enumerate(cands):
        out.append("  out(%d, %s);" % (j, name(e)))
    out.append("}\n")
    kinds = ["k", "e", "f", "r", "s"]
    params = ", ".join("const %s& %s" % (k.upper(), k) for k in kinds)
    out.append("// The median from the candidates and the extra row's runs at offset 0: %d steps." %
               len(finish_net.steps))
    out.append("template <%s>" % ", ".join("class %s" % k.upper() for k in kinds))
    out.append("VEXEL_INLINE auto MedianOfCandidates%d(%s) {" % (n, params))
    out.append("  using T = std::decay_t<decltype(k(0, 0))>;")
    used = {x[0] for st in finish_net.steps for x in st[2:] if isinstance(x, tuple)}
    if isinstance(result, tuple):
        used.add(result[0])
    for k in kinds:
        if k not in used:
            out.append("  (void)%s;" % k)
    emit_steps(out, finish_net)
    out.append("  return %s;" % name(result))
    out.append("}\n")
    return out


def emit_row_runs():
    out = []
    for size, reads in ((2, "s"), (4, "r"), (8, "f")):
        net, run = row_run_network(size)
        out.append("// The sorted run of %d row values at offset 0 from its halves, to out(j, value): %d steps." %
                   (size, len(net.steps)))
        out.append("template <class Read, class Out>")
        out.append("VEXEL_INLINE void RowRun%d(const Read& %s, const Out& out) {" % (size, reads))
        out.append("  using T = std::decay_t<decltype(%s(0, 0))>;" % reads)
        emit_steps(out, net)
        for j, e in enumerate(run):
            out.append("  out(%d, %s);" % (j, name(e)))
        out.append("}\n")
    return out


def check_two_rows(n, cases=200000):
    """The stages chained on random windows of small values (ties matter)."""
    import numpy as np

    rank = n * n // 2
    generator = np.random.default_rng(3)
    window = generator.integers(0, 6, size=(cases, n + 1, n)).astype(np.int32)  # rows, columns

    def evaluate(net, inputs):
        values = dict(inputs)
        for number, op, a, b in net.steps:
            values[number] = np.minimum(values[a], values[b]) if op == "Lower" else np.maximum(values[a], values[b])
        return values

    pair_net, pair = core_pair_network(n)
    quad_net, quad = core_quad_network(n)
    cand_net, cands = candidates_network(n)
    finish_net, result = finish_network(n)
    core = np.sort(window[:, 1:n, :], axis=1)
    column = lambda t: {("c", o, i): core[:, i, t + o] for o in (0, 1) for i in range(n - 1) if t + o < n}

    def pair_at(t):
        v = evaluate(pair_net, column(t))
        return [v[e] for e in live(pair)]

    def quad_at(t):
        a, b = pair_at(t), pair_at(t + 2)
        inputs = {("p", 0, j): a[j] for j in range(len(a))}
        inputs.update({("p", 2, j): b[j] for j in range(len(b))})
        v = evaluate(quad_net, inputs)
        return [v[e] for e in live(quad)]

    inputs = {}
    for kind, offset in window_groups(n):
        if kind == "c":
            inputs.update({("c", offset, i): core[:, i, offset] for i in range(n - 1)})
        else:
            values = pair_at(offset) if kind == "p" else quad_at(offset)
            inputs.update({(kind, offset, j): v for j, v in enumerate(values)})
    v = evaluate(cand_net, inputs)
    k = [v[e] for e in cands]
    for extra in (0, n):  # the row above the core and the row below
        row = window[:, extra, :]
        runs = {("s", o, 0): row[:, o] for o in range(n)}
        for size, kind, reads in ((2, "r", "s"), (4, "f", "r"), (8, "e", "f")):
            net, run = row_run_network(size)
            for o in range(n - size + 1):
                ins = {(reads, a, j): runs[(reads, o + a, j)] for a in (0, size // 2)
                       for j in range(max(1, size // 2)) if (reads, o + a, j) in runs}
                vals = evaluate(net, ins)
                for j, e in enumerate(run):
                    runs[(kind, o, j)] = vals[e]
        ins = {("k", 0, j): k[j] for j in range(n + 1)}
        for kind, offset, size in row_groups(n):
            ins.update({(kind, offset, j): runs[(kind, offset, j)] for j in range(size)})
        got = evaluate(finish_net, ins)[result]
        full = np.concatenate([window[:, 1:n, :].reshape(cases, -1), row], axis=1)
        assert np.array_equal(got, np.sort(full, axis=1)[:, rank]), ("two rows", n, extra)
    print("side %d two rows: %d + %d + %d + %d steps, checked on %d random windows" %
          (n, len(pair_net.steps), len(quad_net.steps), len(cand_net.steps), len(finish_net.steps), cases),
          file=sys.stderr)


def emit(column_sides, shared_sides, two_row_sides):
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
    for n in sorted(set(column_sides) | set(shared_sides) | {m - 1 for m in two_row_sides}):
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
    for n in column_sides:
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
    for n in shared_sides:
        out += emit_shared(n)
    if two_row_sides:
        out += emit_row_runs()
    for n in two_row_sides:
        out += emit_two_rows(n)
    out.append("}  // namespace median_networks")
    out.append("}  // namespace vexel::VEXEL_NS")
    return "\n".join(out) + "\n"


def check(column_sides, shared_sides, two_row_sides):
    import numpy as np

    for n in two_row_sides:
        check_two_rows(n)
    for n in shared_sides:
        check_shared(n)

    for n, sort in COLUMN_SORTS.items():
        for bits in itertools.product((0, 1), repeat=n):
            v = list(bits)
            for i, j in sort:
                if v[i] > v[j]:
                    v[i], v[j] = v[j], v[i]
            assert v == sorted(bits), ("column sort", n, bits)
    for n in column_sides:
        net, result, _ = best_median_network(n)
        rank = n * n // 2
        # Column c of a column-sorted 0-1 input is zeros[c] zeros then ones;
        # the cases are every tuple of zero counts, in chunks of columns.
        head = max(0, n - 6)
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
    # The kernel runs the column networks at sides 3, 5 and 7, the shared
    # merges at sides 7 to 13 (for a last row alone) and the two-row networks
    # at sides 7 to 17.
    column_sides, shared_sides, two_row_sides = [3, 5, 7], [7, 9, 11, 13], [7, 9, 11, 13, 15, 17]
    if "--check" in sys.argv[1:]:
        check(column_sides, shared_sides, two_row_sides)
    else:
        sys.stdout.write(emit(column_sides, shared_sides, two_row_sides))
