"""vexel.dask: the operations on Dask arrays larger than memory, and on batches of files.

    import dask.array as da, vexel, vexel.dask
    big = da.from_zarr("photo.zarr")                    # (H, W) or (H, W, C), uint8 or uint16
    soft = vexel.dask.gaussian(big, radius=8)           # lazy; the same bytes as vexel.gaussian(whole)

Local operations (an output pixel depends on a bounded neighbourhood) run
block by block with ``map_overlap``: each block is given the exact halo of the
operation from its neighbours on its inner sides, and none on the image's own
edges, where the call replicates the outer samples as it does for the whole
image (the border rule of ``vexel run``). The result is byte-identical to one
call on the whole image whatever the chunking. They are the 3x3 filters (blur,
blur_more, sharpen, sharpen_more), gaussian, box, median, minimum, maximum,
bilateral, edges (halo: the radius, or 1; minimum and maximum: one a step),
and invert, levels, curve and blend (no halo).

Moves and sizes have chunked forms of their own: flip_h, flip_v and rotate
rearrange the blocks and move each with the routine; half first moves chunk
edges to even rows and columns, so that no 2x2 block straddles two chunks.
resize, noise (its stream runs over the whole image) and transparency raise
NotImplementedError: compute the array and call vexel's function on it.

Parameters are those of the vexel functions, checked when the graph is built.
``threads=`` (default 1) is the threads of each block's call: the cluster's
workers give the parallelism.

The engine is Dask's own: the graph runs on whatever scheduler is active, a
``distributed.LocalCluster`` of processes or a cluster a user already has
(``Client("host:8786")``). A worker lost mid-run costs time, not data: its
blocks are computed again elsewhere. Worker processes import the calling
script, so guard scripts with ``if __name__ == "__main__":``.
"""

import collections
import os

import dask
import dask.array as da
import numpy as np

import vexel

__all__ = ["run_files", "FileResult"]


def _radius(params, default):
    return params.get("radius", default)


# The halo of each local operation from its parameters (defaults as in vexel's functions).
_HALOS = {
    "blur": lambda p: 1,
    "blur_more": lambda p: 1,
    "sharpen": lambda p: 1,
    "sharpen_more": lambda p: 1,
    "edges": lambda p: 1,
    "gaussian": lambda p: _radius(p, 2),
    "box": lambda p: _radius(p, 2),
    "median": lambda p: _radius(p, 1),
    "minimum": lambda p: _radius(p, 1),
    "maximum": lambda p: _radius(p, 1),
    "bilateral": lambda p: _radius(p, 2),
    "invert": lambda p: 0,
    "levels": lambda p: 0,
    "curve": lambda p: 0,
}

_HALO_TEXT = dict.fromkeys(["blur", "blur_more", "sharpen", "sharpen_more", "edges"], "one pixel")
_HALO_TEXT.update(dict.fromkeys(["gaussian", "box", "median", "bilateral"], "the radius"))
_HALO_TEXT.update(dict.fromkeys(["minimum", "maximum"], "one pixel a step (the radius)"))
_HALO_TEXT.update(dict.fromkeys(["invert", "levels", "curve"], "none"))

_NOT_CHUNKED = {
    "resize": "every output pixel depends on the whole image's size",
    "noise": "its random stream runs over the whole image",
    "transparency": "its edge strength is not computed block by block here",
}


def _check_array(name, array):
    if not isinstance(array, da.Array):
        raise TypeError(f"vexel.dask.{name}: expects a dask array, not {type(array).__name__} "
                        f"(use vexel.{name} for NumPy arrays)")
    if array.ndim not in (2, 3):
        raise ValueError(f"vexel.dask.{name}: shape of {array.ndim} dimensions ((H, W) or (H, W, C) are served)")
    if array.dtype not in (np.uint8, np.uint16):
        raise TypeError(f"vexel.dask.{name}: dtype {array.dtype} (uint8 or uint16 are served)")


def _probe(name, array, *others, **params):
    """Checks the parameters (and the dtype an operation serves) on a tiny array, before any block runs."""
    shape = (3, 3) if array.ndim == 2 else (3, 3, array.shape[2])
    small = [np.zeros(shape, array.dtype)]
    small += [np.zeros((3, 3) + tuple(o.shape[2:]), o.dtype) if isinstance(o, da.Array) else o for o in others]
    getattr(vexel, name)(*small, **params)


def _whole_pixels(array):
    """One chunk along the channel axis: a block holds whole pixels."""
    return array.rechunk({2: -1}) if array.ndim == 3 else array


def _local(name):
    halo_of = _HALOS[name]
    function = getattr(vexel, name)

    def operation(array, *, threads=1, **params):
        _check_array(name, array)
        _probe(name, array, **params)
        array = _whole_pixels(array)
        halo = int(halo_of(params))

        if halo == 0:
            return array.map_blocks(lambda samples: function(samples, threads=threads, **params), dtype=array.dtype)

        # Inner sides come with the neighbours' samples. The image's own edges
        # get no halo: the call replicates a block's outer samples itself, as
        # it does for the whole image, and Dask trims only the inner sides.
        def block(samples):
            return function(samples, threads=threads, **params)

        depth = {0: halo, 1: halo}
        for axis in (0, 1):
            # A side no longer than the halo is one block (Dask needs blocks as deep as the halo).
            if array.shape[axis] <= halo:
                array = array.rechunk({axis: -1})
                depth[axis] = 0
        if array.ndim == 3:
            depth[2] = 0
        return array.map_overlap(block, depth=depth, boundary="none", trim=True, dtype=array.dtype)

    operation.__name__ = operation.__qualname__ = name
    operation.__doc__ = (f"vexel.{name} on a dask array, block by block with a halo of {_HALO_TEXT[name]}; "
                         "byte-identical to one call on the whole image.\n\n" + function.__doc__)
    return operation


def blend(array, other, *, mask=None, threads=1, **params):
    """vexel.blend on dask arrays of one size (other: array's channels or one; mask: a gray (H, W) array),
    block by block; byte-identical to one call on the whole images.\n\n"""
    _check_array("blend", array)
    _check_array("blend", other)
    if other.shape[:2] != array.shape[:2] or (other.ndim == 3) != (array.ndim == 3):
        raise ValueError(f"vexel.dask.blend: other is {other.shape}, array is {array.shape}")
    extra = []
    if mask is not None:
        _check_array("blend", mask)
        if mask.ndim != 2 or mask.shape != array.shape[:2]:
            raise ValueError(f"vexel.dask.blend: the mask must be a gray (H, W) array of {array.shape[:2]}, "
                             f"not {mask.shape}")
    _probe("blend", array, other, **params)
    array = _whole_pixels(array)
    other = _whole_pixels(other).rechunk(array.chunks[:2] + other.shape[2:])
    if mask is not None:
        # A third axis, so that its blocks line up with the image's.
        extra = [(mask[:, :, None] if array.ndim == 3 else mask).rechunk(array.chunks[:2] + ((1,) if array.ndim == 3 else ()))]

    def block(samples, layer, *weights):
        weight = weights[0] if weights else None
        if weight is not None and weight.ndim == 3:
            weight = weight[:, :, 0]
        return vexel.blend(samples, layer, mask=weight, threads=threads, **params)

    return da.map_blocks(block, array, other, *extra, dtype=array.dtype)


def _arranged(array, grid, move, chunks):
    """An array of the blocks grid[i][j] (block indices of `array`), each moved by `move`."""
    rows = []
    for i, row in enumerate(grid):
        rows.append([])
        for j, (bi, bj) in enumerate(row):
            piece = array.blocks[bi, bj]
            shape = (chunks[0][i], chunks[1][j]) + array.shape[2:]
            rows[-1].append(piece.map_blocks(move, chunks=tuple((n,) for n in shape), dtype=array.dtype))
    if array.ndim == 3:
        return da.block([[[piece] for piece in row] for row in rows])
    return da.block(rows)


def flip_h(array, *, threads=1):
    """vexel.flip_h on a dask array: the block columns in reverse order, each block mirrored."""
    _check_array("flip_h", array)
    array = _whole_pixels(array)
    rows, cols = array.numblocks[:2]
    grid = [[(i, cols - 1 - j) for j in range(cols)] for i in range(rows)]
    return _arranged(array, grid, lambda b: vexel.flip_h(b, threads=threads),
                     (array.chunks[0], array.chunks[1][::-1]))


def flip_v(array, *, threads=1):
    """vexel.flip_v on a dask array: the block rows in reverse order, each block mirrored."""
    _check_array("flip_v", array)
    array = _whole_pixels(array)
    rows, cols = array.numblocks[:2]
    grid = [[(rows - 1 - i, j) for j in range(cols)] for i in range(rows)]
    return _arranged(array, grid, lambda b: vexel.flip_v(b, threads=threads),
                     (array.chunks[0][::-1], array.chunks[1]))


def rotate(array, angle, *, threads=1):
    """vexel.rotate on a dask array (clockwise by 90, 180 or 270): the block grid turned, each block rotated."""
    _check_array("rotate", array)
    _probe("rotate", array, angle)
    array = _whole_pixels(array)
    rows, cols = array.numblocks[:2]
    row_chunks, col_chunks = array.chunks[:2]
    if angle == 180:
        grid = [[(rows - 1 - i, cols - 1 - j) for j in range(cols)] for i in range(rows)]
        chunks = (row_chunks[::-1], col_chunks[::-1])
    elif angle == 90:  # output block (i, j) is input block (rows-1-j, i)
        grid = [[(rows - 1 - j, i) for j in range(rows)] for i in range(cols)]
        chunks = (col_chunks, row_chunks[::-1])
    else:  # 270: output block (i, j) is input block (j, cols-1-i)
        grid = [[(j, cols - 1 - i) for j in range(rows)] for i in range(cols)]
        chunks = (col_chunks[::-1], row_chunks)
    return _arranged(array, grid, lambda b: vexel.rotate(b, angle, threads=threads), chunks)


def _even(chunks):
    """Chunk sizes whose inner edges fall on even positions."""
    edges, total = [], 0
    for size in chunks[:-1]:
        total += size
        edge = total - total % 2
        if edge > (edges[-1] if edges else 0):
            edges.append(edge)
    sizes, last = [], 0
    for edge in edges + [sum(chunks)]:
        if edge > last:
            sizes.append(edge - last)
        last = edge
    return tuple(sizes)


def half(array, *, threads=1):
    """vexel.half on a dask array: chunk edges moved to even rows and columns, then each block halved."""
    _check_array("half", array)
    _probe("half", array)
    array = _whole_pixels(array)
    array = array.rechunk((_even(array.chunks[0]), _even(array.chunks[1])) + array.chunks[2:])
    chunks = tuple(tuple((n + 1) // 2 for n in c) for c in array.chunks[:2]) + array.chunks[2:]
    return array.map_blocks(lambda b: vexel.half(b, threads=threads), chunks=chunks, dtype=array.dtype)


def _not_chunked(name):
    def operation(*args, **kwargs):
        raise NotImplementedError(f"vexel.dask.{name}: not available on dask arrays ({_NOT_CHUNKED[name]}); "
                                  f"compute the array and call vexel.{name}")

    operation.__name__ = operation.__qualname__ = name
    operation.__doc__ = f"Not available on dask arrays: {_NOT_CHUNKED[name]}. Raises NotImplementedError."
    return operation


for _name in _HALOS:
    globals()[_name] = _local(_name)
for _name in _NOT_CHUNKED:
    globals()[_name] = _not_chunked(_name)
__all__ += list(_HALOS) + list(_NOT_CHUNKED) + ["blend", "flip_h", "flip_v", "rotate", "half"]
del _name

# ---- batches of files

FileResult = collections.namedtuple("FileResult", "input output error")
FileResult.__doc__ = "One file of run_files: error is None on success, else the message (\"ValueError: ...\")."


def _run_file(op, sources, output, params):
    try:
        images = [vexel.read(source) for source in sources]
        vexel.write(output, getattr(vexel, op)(*images, **params))
        return None
    except Exception as error:  # reported with its file; the other files go on
        return f"{type(error).__name__}: {error}"


def run_files(op, inputs, outputs, **params):
    """Runs vexel's operation `op` ("median", "flip_h", ...) on a batch of image files, one file a Dask task.

    inputs: paths (for blend: (image, other) pairs); outputs: a path for each.
    Parameters are those of the vexel function (threads= defaults to 1 a task).
    Returns a FileResult for each input, in order; a file that fails (unreadable,
    a bad value, an operation it does not serve) is reported there and the others
    go on. Every output is written beside its name and renamed into place, so a
    failed file leaves no output and no partial file. Runs on the active
    scheduler: a distributed Client's cluster when one is connected."""
    op = op.replace("-", "_")
    if op not in vexel.operations():
        raise ValueError(f"run_files: no operation {op!r} (one of {', '.join(vexel.operations())})")
    inputs, outputs = list(inputs), [os.fspath(o) for o in outputs]
    if len(inputs) != len(outputs):
        raise ValueError(f"run_files: {len(inputs)} inputs and {len(outputs)} outputs")
    if len(set(outputs)) != len(outputs):
        raise ValueError("run_files: an output path is given twice")
    params.setdefault("threads", 1)
    sources = [[os.fspath(p) for p in (i if isinstance(i, (tuple, list)) else [i])] for i in inputs]
    tasks = [dask.delayed(_run_file, pure=False)(op, s, o, params) for s, o in zip(sources, outputs)]
    errors = dask.compute(*tasks)
    return [FileResult(i, o, e) for i, o, e in zip(inputs, outputs, errors)]
