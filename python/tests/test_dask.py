"""vexel.dask on a cluster of worker processes: the bytes of one call on the whole image, whatever the chunking."""

import os
import signal
import time

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import vexel  # noqa: E402
import vexel.dask as vd  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                       silence_logs=40)
    # Connected by address, as to a cluster a user already runs (Client("host:8786")).
    with distributed.Client(cluster.scheduler_address) as connected:
        yield connected
    cluster.close()


@pytest.fixture(scope="module")
def picture(vexel_command, tmp_path_factory):
    """The sample picture with noise on it: smooth areas, edges and texture, 4096 x 4096 x 3."""
    path = tmp_path_factory.mktemp("big") / "big.png"
    status, error = vexel_command("sample", path, "--width", 4096, "--height", 4096)
    assert status == 0, error
    return vexel.noise(vexel.read(path), amount=50, seed=3)


@pytest.fixture(scope="module")
def chunked(client, picture):
    """In chunks of 1000 x 700, so that halos cross chunk corners, held on the workers."""
    array = client.persist(da.from_array(picture, chunks=(1000, 700, 3)))
    distributed.wait(array)
    return array


# Every local operation at two radii (or two sets of parameters).
LOCAL = [
    ("blur", {}), ("blur_more", {}), ("sharpen", {}), ("sharpen_more", {}), ("edges", {}), ("invert", {}),
    ("gaussian", {"radius": 2}), ("gaussian", {"radius": 17, "sigma": 4.5}),
    ("box", {"radius": 1}), ("box", {"radius": 40}),
    ("median", {"radius": 1}), ("median", {"radius": 9}),
    ("minimum", {"radius": 1}), ("minimum", {"radius": 6, "round": True}),
    ("maximum", {"radius": 2, "round": True}), ("maximum", {"radius": 7}),
    ("bilateral", {"radius": 2}), ("bilateral", {"radius": 6, "spread": 40}),
    ("levels", {"black": 10, "white": 200, "gamma": 0.7}), ("curve", {"points": "0:30,90:60,255:200"}),
]


@pytest.mark.parametrize("op,params", LOCAL, ids=lambda v: v if isinstance(v, str) else repr(v))
def test_local_operations_match_one_call(picture, chunked, op, params):
    result = getattr(vd, op)(chunked, **params).compute()
    np.testing.assert_array_equal(result, getattr(vexel, op)(picture, **params))


def test_blend_with_a_mask_matches_one_call(picture, chunked):
    other = vexel.flip_h(picture)
    mask = vexel.gaussian(picture[:, :, 1].copy(), radius=5)
    for mode, opacity in (("overlay", 70.0), ("difference", 100.0)):
        result = vd.blend(chunked, da.from_array(other, chunks=(512, 2048, 3)), mode=mode, opacity=opacity,
                          mask=da.from_array(mask, chunks=(1500, 900))).compute()
        np.testing.assert_array_equal(result, vexel.blend(picture, other, mode=mode, opacity=opacity, mask=mask))


@pytest.mark.parametrize("op,args", [("flip_h", ()), ("flip_v", ()), ("rotate", (90,)), ("rotate", (180,)),
                                     ("rotate", (270,)), ("half", ())])
def test_moves_and_half_match_one_call(picture, chunked, op, args):
    result = getattr(vd, op)(chunked[:4001, :3999], *args)
    np.testing.assert_array_equal(result.compute(), getattr(vexel, op)(picture[:4001, :3999], *args))


def test_gray_and_sixteen_bit_arrays():
    rng = np.random.default_rng(5)
    gray = rng.integers(0, 256, (300, 257), dtype=np.uint8)
    deep = rng.integers(0, 65536, (211, 190, 4), dtype=np.uint16)
    np.testing.assert_array_equal(vd.median(da.from_array(gray, chunks=(64, 50)), radius=4).compute(),
                                  vexel.median(gray, radius=4))
    np.testing.assert_array_equal(vd.box(da.from_array(deep, chunks=(40, 33, 2)), radius=5).compute(),
                                  vexel.box(deep, radius=5))


@pytest.mark.parametrize("alpha", ["by-operation", "as-channel"])
def test_alpha_passes_through_the_blocks(alpha):
    image = np.random.default_rng(6).integers(0, 256, (150, 131, 4), dtype=np.uint8)
    chunked = da.from_array(image, chunks=(40, 33, 4))
    for op, params in (("median", {"radius": 3}), ("levels", {"gamma": 1.4})):
        np.testing.assert_array_equal(getattr(vd, op)(chunked, alpha=alpha, **params).compute(scheduler="sync"),
                                      getattr(vexel, op)(image, alpha=alpha, **params))


@pytest.mark.parametrize("shape,chunks,radius", [((40, 300), 7, 50), ((1, 1, 3), 1, 50), ((90, 2, 2), (20, 1, 2), 9)])
def test_halos_beyond_small_images(shape, chunks, radius):
    image = np.random.default_rng(9).integers(0, 256, shape, dtype=np.uint8)
    np.testing.assert_array_equal(vd.median(da.from_array(image, chunks=chunks), radius=radius).compute(),
                                  vexel.median(image, radius=radius))


@pytest.mark.parametrize("call,error,match", [
    (lambda a: vd.resize(a, width=10), NotImplementedError, "vexel.resize"),
    (lambda a: vd.noise(a), NotImplementedError, "noise"),
    (lambda a: vd.median(a, radius=300), ValueError, "radius"),
    (lambda a: vd.median(a.astype(np.uint16)), TypeError, "16-bit"),
    (lambda a: vd.median(a.astype(np.float32)), TypeError, "float32"),
    (lambda a: vd.median(np.zeros((4, 4), np.uint8)), TypeError, "dask array"),
    (lambda a: vd.blend(a, a[:5]), ValueError, "other"),
    (lambda a: vd.rotate(a, 45), ValueError, "angle"),
])
def test_errors_when_the_graph_is_built(call, error, match):
    with pytest.raises(error, match=match):
        call(da.zeros((50, 40, 3), dtype=np.uint8, chunks=20))


def finished_blocks(dask_scheduler, prefix):
    return sum(1 for task in dask_scheduler.tasks.values() if task.state == "memory" and str(task.key).startswith(prefix))


def test_a_killed_worker_costs_time_not_data(client, picture, chunked):
    expected = vexel.median(picture, radius=24)
    # Each input block waits a quarter of a second first, so the run lasts
    # seconds however fast the kernels are and a worker dies in the middle.
    paused = chunked.map_blocks(lambda block: (time.sleep(0.25), block)[1], dtype=chunked.dtype)
    result = vd.median(paused, radius=24)
    future = client.compute(result)
    prefix = "('" + result.name  # the keys of the result's blocks
    # Killed once some blocks are done and others are not.
    deadline = time.time() + 120
    while client.run_on_scheduler(finished_blocks, prefix=prefix) < 2 and time.time() < deadline:
        time.sleep(0.02)
    assert not future.done(), "the run ended before a worker could be killed"
    victim = sorted(client.run(os.getpid).values())[0]
    os.kill(victim, signal.SIGKILL)
    np.testing.assert_array_equal(future.result(timeout=600), expected)
    client.wait_for_workers(2, timeout=120)


def test_run_files_reports_each_file(client, vexel_command, tmp_path):
    sources, outputs = tmp_path / "in", tmp_path / "out"
    sources.mkdir()
    outputs.mkdir()
    inputs = []
    for index in range(20):
        path = sources / f"image{index:02}.png"
        if index == 13:
            path.write_bytes(b"\x89PNG\r\n\x1a\n not a picture")
        else:
            status, error = vexel_command("sample", path, "--width", 40 + index, "--height", 30 + 2 * index,
                                          "--channels", 1 + index % 4)
            assert status == 0, error
        inputs.append(path)
    targets = [outputs / path.name for path in inputs]
    results = vd.run_files("median", inputs, targets, radius=2)
    failed = [r for r in results if r.error is not None]
    assert [r.input for r in failed] == [inputs[13]] and "image13.png" in failed[0].error
    # Nothing of the bad file, no temporary files left beside the outputs.
    assert sorted(os.listdir(outputs)) == sorted(t.name for t in targets if t.name != "image13.png")
    for source, target in zip(inputs, targets):
        if source != inputs[13]:
            np.testing.assert_array_equal(vexel.read(target), vexel.median(vexel.read(source), radius=2))
    with pytest.raises(ValueError, match="outputs"):
        vd.run_files("median", inputs, targets[:3])
    with pytest.raises(ValueError, match="no operation"):
        vd.run_files("sharpest", inputs, targets)
    bad_value = vd.run_files("median", inputs[:2], targets[:2], radius=500)
    assert all("radius" in r.error for r in bad_value)
