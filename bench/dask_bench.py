"""Gaussian r = 8 and median r = 3 through vexel.dask on a local cluster of 1, 2, 4 and all workers,
against one vexel call with as many threads, and against SciPy and scikit-image on the same array.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_bench.py [--size 16384] [--plain-size 8192] [--repeat 3]

Each worker process (one thread) is pinned to a core of its own, and the
single call runs pinned to the same cores; the client and the scheduler, the
price of any cluster, run on the machine's other cores. Inputs are made on the workers and
results stay there (persisted), so that the times are of the work, not of
moving 805 MB to and from the client. One vexel call is limited to 100
megapixels (the command's limit): it is timed at --plain-size, where Dask is
timed too for the overhead figure. Times are medians of --repeat runs, the
runs of the compared forms interleaved.
"""

import argparse
import os
import statistics
import time

import numpy as np


def make_block(block_info=None):
    """A deterministic picture: a smooth gradient with texture, the same bytes for a block wherever it runs."""
    info = block_info[None]
    (y0, y1), (x0, x1), _ = info["array-location"]
    yy, xx = np.mgrid[y0:y1, x0:x1]
    base = ((yy // 3 + xx // 5) % 256).astype(np.uint8)
    rng = np.random.default_rng(y0 * 100003 + x0)
    noise = rng.integers(0, 64, (y1 - y0, x1 - x0, 3), dtype=np.uint8)
    return (base[:, :, None] + noise).astype(np.uint8)


def picture(size, chunk):
    import dask.array as da
    blocks = (chunk,) * (size // chunk)
    return da.map_blocks(make_block, dtype=np.uint8, chunks=(blocks, blocks, (3,)))


def held(dask_scheduler):
    return len(dask_scheduler.tasks)


def forget(client, result):
    """Releases a result and waits until the scheduler holds only the inputs again, so that the next run
    of the same graph computes it anew instead of finding it in memory."""
    import distributed
    client.cancel(distributed.futures_of(result))
    del result
    deadline = time.time() + 60
    while client.run_on_scheduler(held) > forget.inputs and time.time() < deadline:
        time.sleep(0.05)


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", type=int, default=16384)
    parser.add_argument("--plain-size", type=int, default=8192)
    parser.add_argument("--chunk", type=int, default=2048)
    parser.add_argument("--workers", default="1,2,4,all")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--references", action="store_true", help="also time SciPy and scikit-image")
    args = parser.parse_args()

    import distributed
    import vexel
    import vexel.dask as vd

    cores = sorted(os.sched_getaffinity(0))
    counts = [len(cores) if w == "all" else int(w) for w in args.workers.split(",")]
    ops = {"gaussian r=8": ("gaussian", {"radius": 8}), "median r=3": ("median", {"radius": 3})}
    rows = []
    for workers in counts:
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           memory_limit=0, dashboard_address=":0", silence_logs=40)
        client = distributed.Client(cluster)
        for core, address in zip(cores, sorted(client.scheduler_info()["workers"])):
            client.run(os.sched_setaffinity, 0, [core], workers=[address])
        try:
            big = client.persist(picture(args.size, args.chunk))
            small = client.persist(picture(args.plain_size, args.chunk))
            distributed.wait([big, small])
            forget.inputs = client.run_on_scheduler(held)
            whole = small.compute()  # the same bytes in this process, for the single call
            for label, (op, params) in ops.items():
                plain, dask_small, dask_big = [], [], []
                expected = getattr(vexel, op)(whole, **params, threads=workers)
                got = getattr(vd, op)(small, **params).compute()
                assert np.array_equal(got, expected), f"{op}: dask differs from one call"
                del got
                for _ in range(args.repeat + 1):
                    os.sched_setaffinity(0, cores[:workers])
                    plain.append(timed(lambda: getattr(vexel, op)(whole, **params, threads=workers)))
                    os.sched_setaffinity(0, cores)

                    def run_dask(array):
                        result = client.persist(getattr(vd, op)(array, **params))
                        distributed.wait(result)
                        return result

                    for array, times in ((small, dask_small), (big, dask_big)):
                        start = time.perf_counter()
                        result = run_dask(array)
                        times.append(time.perf_counter() - start)
                        forget(client, result)
                # The first round warms the workers (imports, the bundle, sessions) and is left out.
                row = dict(op=label, workers=workers, plain=statistics.median(plain[1:]),
                           dask_small=statistics.median(dask_small[1:]), dask_big=statistics.median(dask_big[1:]))
                rows.append(row)
                print(f"{label:13} workers {workers:2}: one call {row['plain']:.3f} s, dask {row['dask_small']:.3f} s "
                      f"at {args.plain_size}^2 ({row['dask_small'] / row['plain'] - 1:+.1%}); "
                      f"dask {row['dask_big']:.3f} s at {args.size}^2", flush=True)
        finally:
            client.close()
            cluster.close()
    os.sched_setaffinity(0, cores)

    if args.references:
        os.sched_setaffinity(0, cores[:1])
        import scipy.ndimage as ndimage
        import skimage.filters
        whole = np.concatenate([np.concatenate([make_block({None: {"array-location": [(y, y + args.chunk),
                                                                                       (x, x + args.chunk), (0, 3)]}})
                                                for x in range(0, args.plain_size, args.chunk)], axis=1)
                                for y in range(0, args.plain_size, args.chunk)], axis=0)
        crop = np.ascontiguousarray(whole[:2048, :2048])
        sigma, truncate = 3.0, 8 / 3.0  # vexel's default sigma (R + 1) / 3 at R = 8, cut at 8 pixels
        refs = {
            "vexel.gaussian r=8, 1 thread": lambda: vexel.gaussian(whole, radius=8, threads=1),
            "scipy gaussian_filter uint8": lambda: ndimage.gaussian_filter(whole, sigma=(sigma, sigma, 0),
                                                                          truncate=truncate),
            "skimage gaussian float32 (with conversions)": lambda: np.clip(np.rint(skimage.filters.gaussian(
                whole.astype(np.float32), sigma=sigma, truncate=truncate, channel_axis=-1, preserve_range=True)),
                0, 255).astype(np.uint8),
            "vexel.median r=3, 1 thread, 2048^2": lambda: vexel.median(crop, radius=3, threads=1),
            "scipy median_filter 7x7, 2048^2": lambda: ndimage.median_filter(crop, size=(7, 7, 1)),
        }
        times = {name: [] for name in refs}
        for _ in range(args.repeat):
            for name, call in refs.items():
                times[name].append(timed(call))
        for name, values in times.items():
            print(f"{name:45} {statistics.median(values):.3f} s", flush=True)
        os.sched_setaffinity(0, cores)


if __name__ == "__main__":
    main()
