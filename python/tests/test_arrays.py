"""Arrays in and out: layouts, errors, the input left alone, threads."""

import threading
import time

import numpy as np
import pytest

import vexel


def picture(height=90, width=70, channels=3, dtype=np.uint8):
    values = np.arange(height * width * max(channels, 1), dtype=np.uint64) * 2654435761 >> 7
    shape = (height, width, channels) if channels else (height, width)
    return (values % (np.iinfo(dtype).max + 1)).astype(dtype).reshape(shape)


# Views that are not packed, and what they hold as a packed array.
def layouts():
    base = picture(120, 90, 4)
    wide = np.zeros((60, 100, 3), np.uint8)
    wide[:, :70] = picture(60, 70)
    return {
        "rows apart": wide[:, :70],
        "every other row and column": base[::2, ::3, :3],
        "channels of a wider pixel": base[:, :, 1:4],
        "mirrored": base[::-1, ::-1],
        "transposed": base.transpose(1, 0, 2),
        "fortran order": np.asfortranarray(picture(50, 40)),
        "uint16 every other column": picture(30, 20, 3, np.uint16)[:, ::2],
        "gray column slice": picture(40, 60, 0)[:, 5:50],
    }


@pytest.mark.parametrize("name", list(layouts()))
def test_any_strides_give_the_packed_result(name):
    view = layouts()[name]
    packed = np.ascontiguousarray(view)
    for run in (lambda a: vexel.box(a, radius=3), vexel.flip_h, lambda a: vexel.resize(a, width=17)):
        np.testing.assert_array_equal(run(view), run(packed))


def test_unaligned_uint16_is_copied():
    raw = np.frombuffer(b"\0" + picture(30, 20, 3, np.uint16).tobytes(), np.uint8)[1:]
    unaligned = raw.view(np.uint16).reshape(30, 20, 3)
    assert unaligned.ctypes.data % 2 == 1
    np.testing.assert_array_equal(vexel.invert(unaligned), vexel.invert(unaligned.copy()))


@pytest.mark.parametrize("op", ["median", "blur", "invert", "flip_v", "levels", "noise"])
def test_input_is_left_unchanged_and_output_is_new(op):
    image = picture()
    image.setflags(write=False)
    before = image.copy()
    out = getattr(vexel, op)(image)
    np.testing.assert_array_equal(image, before)
    assert out.flags.owndata or out.base is not image
    assert not np.shares_memory(out, image)


def test_shapes_keep_their_dimensions():
    assert vexel.blur(picture(channels=0)).shape == (90, 70)
    assert vexel.blur(picture(channels=1)).shape == (90, 70, 1)
    # A result of another channel count: (H, W) for one channel, (H, W, C) for more.
    assert vexel.transparency(picture(channels=3)).shape == (90, 70)
    assert vexel.transparency(picture(channels=1)).shape == (90, 70, 1)
    assert vexel.gray(picture(channels=3)).shape == (90, 70)
    assert vexel.gray(picture(channels=4)).shape == (90, 70, 2)
    assert vexel.gray(picture(channels=0), to="colour").shape == (90, 70, 3)
    assert vexel.half(picture(91, 71, 2)).shape == (46, 36, 2)
    assert vexel.rotate(picture(channels=0), 90).shape == (70, 90)


@pytest.mark.parametrize("value", [
    [[1, 2], [3, 4]], "picture", None, 3,
    np.zeros((8, 8), np.float32), np.zeros((8, 8), np.int16), np.zeros((8, 8), np.uint32), np.zeros((8, 8), bool),
    np.zeros((8, 8), ">u2"),
], ids=lambda v: type(v).__name__ + (str(v.dtype) if isinstance(v, np.ndarray) else ""))
def test_wrong_type_or_dtype_is_a_type_error(value):
    with pytest.raises(TypeError, match="image"):
        vexel.box(value)


def test_sixteen_bits_for_an_eight_bit_operation_is_a_type_error():
    with pytest.raises(TypeError, match="16-bit"):
        vexel.median(picture(dtype=np.uint16))
    deep = picture(dtype=np.uint16)
    # The advice is what a caller of the function can do, not a command option.
    with pytest.raises(TypeError, match=r"^blend: no 16-bit routine for mode overlay; give it 8-bit samples$"):
        vexel.blend(deep, deep, mode="overlay")


@pytest.mark.parametrize("array,match", [
    (np.zeros((5,), np.uint8), "dimensions"),
    (np.zeros((4, 4, 3, 2), np.uint8), "dimensions"),
    (np.zeros((4, 4, 5), np.uint8), "5 channels"),
    (np.zeros((4, 4, 0), np.uint8), "0 channels"),
    (np.zeros((0, 5), np.uint8), "empty"),
    (np.zeros((5, 0, 3), np.uint8), "empty"),
    # Above the limits, as zero-stride views: refused before anything is allocated.
    (np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (70000, 10), (0, 0)), "70000"),
    (np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (20000, 20000, 3), (0, 0, 0)), "20000"),
])
def test_bad_shapes_are_value_errors(array, match):
    with pytest.raises(ValueError, match=match):
        vexel.gaussian(array)


@pytest.mark.parametrize("call,error,match", [
    (lambda a: vexel.box(a, radius=2000), ValueError, r"radius: 2000 is out of range \(1 to 1023\)"),
    (lambda a: vexel.box(a, radius=0), ValueError, "radius"),
    (lambda a: vexel.gaussian(a, sigma=0.01), ValueError, "sigma"),
    (lambda a: vexel.levels(a, gamma=float("nan")), ValueError, "gamma"),
    (lambda a: vexel.resize(a, filter="bicubic"), ValueError, "filter: 'bicubic' is not one of"),
    (lambda a: vexel.blend(a, a, mode="burn"), ValueError, "mode"),
    (lambda a: vexel.curve(a, points="0:0,300:1"), ValueError, "points"),
    (lambda a: vexel.rotate(a, 45), ValueError, "angle"),
    (lambda a: vexel.median(a, threads=300), ValueError, "threads"),
    (lambda a: vexel.median(a, threads=-1), ValueError, "threads"),
    (lambda a: vexel.blend(a, a[:10]), ValueError, "OTHER is 70x10"),
    (lambda a: vexel.blend(a, a, mask=a), ValueError, "mask"),
    (lambda a: vexel.box(a, radius=2.5), TypeError, "radius must be an int"),
    (lambda a: vexel.box(a, radius="3"), TypeError, "radius"),
    (lambda a: vexel.box(a, size=3), TypeError, "size"),
    (lambda a: vexel.median(a, 3), TypeError, "positional"),
    (lambda a: vexel.resize(a, filter=None, width=None), ValueError, "width"),
    (lambda a: vexel.resize(a), ValueError, "give width, height, scale or fit$"),
    (lambda a: vexel.blend(a), TypeError, "other"),
])
def test_bad_values_name_the_parameter(call, error, match):
    with pytest.raises(error, match=match):
        call(picture())


def test_two_python_threads_at_once():
    images = [picture(400, 300), picture(300, 400)[::-1]]
    calls = [lambda a: vexel.median(a, radius=4, threads=2), lambda a: vexel.gaussian(a, radius=9, threads=2),
             lambda a: vexel.box(a, radius=5, threads=2), lambda a: vexel.rotate(a, 270, threads=2)]
    expected = [[call(image) for image in images] for call in calls]
    failures = []

    def work(index):
        try:
            for round_ in range(6):
                for c, call in enumerate(calls):
                    i = (index + round_ + c) % 2
                    if not np.array_equal(call(images[i]), expected[c][i]):
                        failures.append((index, c, i))
        except Exception as exception:  # pragma: no cover - reported below
            failures.append(exception)

    threads = [threading.Thread(target=work, args=(index,)) for index in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_the_gil_is_released_while_kernels_run():
    image = picture(1500, 1500)
    span = []
    done = threading.Event()

    def work():
        start = time.perf_counter()
        vexel.median(image, radius=20, threads=1)
        span.extend([start, time.perf_counter()])
        done.set()

    ticks = []
    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    start, end = span
    assert end - start > 0.05, "the call is too short to tell"
    # The middle half of the call, well past the interpreter's switch interval.
    middle = [t for t in ticks if start + (end - start) / 4 < t < end - (end - start) / 4]
    assert len(middle) >= 5
