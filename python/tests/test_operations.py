"""Every operation through the package gives the bytes `vexel run` writes for the same file."""

import numpy as np
import pytest

import vexel

# (operation, command-line options, Python parameters, sample names). An
# operation with a second image takes the first sample flipped as OTHER.
CASES = [
    ("blur", [], {}, ["rgb8", "gray8"]),
    ("blur-more", [], {}, ["rgb8"]),
    ("sharpen", [], {}, ["rgb8", "rgba8"]),
    ("sharpen-more", [], {}, ["rgb8"]),
    ("gaussian", [], {}, ["rgb8"]),
    ("gaussian", ["--radius", 7, "--sigma", 1.7], {"radius": 7, "sigma": 1.7}, ["rgb8", "gray8"]),
    ("box", ["--radius", 4], {"radius": 4}, ["rgb8", "rgb16", "gray16"]),
    ("median", ["--radius", 3], {"radius": 3}, ["rgb8", "gray_alpha8"]),
    ("maximum", ["--radius", 3, "--round"], {"radius": 3, "round": True}, ["rgb8"]),
    ("minimum", ["--radius", 2], {"radius": 2}, ["rgba8"]),
    ("bilateral", ["--radius", 3, "--spread", 30], {"radius": 3, "spread": 30}, ["rgb8", "rgb16"]),
    ("noise", ["--amount", 40, "--seed", 7], {"amount": 40, "seed": 7}, ["rgb8"]),
    ("edges", [], {}, ["rgb8"]),
    ("invert", [], {}, ["rgb8", "rgb16"]),
    ("levels", ["--black", 20, "--white", 230.5, "--gamma", 1.4], {"black": 20, "white": 230.5, "gamma": 1.4},
     ["rgb8", "gray16"]),
    ("curve", ["--points", "0:10,128:200,255:240"], {"points": "0:10,128:200,255:240"}, ["rgb8", "rgb16"]),
    ("resize", ["--width", 97, "--filter", "lanczos"], {"width": 97, "filter": "lanczos"}, ["rgb8", "rgb16"]),
    ("resize", ["--height", 20], {"height": 20}, ["gray8"]),
    ("resize", ["--scale", 37.5], {"scale": 37.5}, ["rgb8", "rgb16"]),
    ("resize", ["--fit", "30x30", "--filter", "linear"], {"fit": "30x30", "filter": "linear"}, ["rgba8"]),
    ("rotate", [90], {"angle": 90}, ["rgb8", "rgb16"]),
    ("rotate", [270], {"angle": 270}, ["gray8"]),
    ("flip-h", [], {}, ["rgb8", "gray16"]),
    ("flip-v", [], {}, ["rgba8"]),
    ("half", [], {}, ["rgb8"]),
    ("blend", ["--mode", "overlay", "--opacity", 60], {"mode": "overlay", "opacity": 60}, ["rgb8", "rgba8"]),
    ("blend", ["--opacity", 35.5], {"opacity": 35.5}, ["rgb16"]),
    ("transparency", [], {}, ["rgb8", "gray8"]),
    ("crop", ["--x", 3, "--y", 2, "--width", 20], {"x": 3, "y": 2, "width": 20}, ["rgb8", "gray16"]),
    ("convert", [], {}, ["rgba8", "rgb16"]),
    ("gray", [], {}, ["rgb8", "rgba8", "rgb16"]),
    ("gray", ["--to", "colour"], {"to": "colour"}, ["gray8"]),
]


def test_every_operation_is_covered():
    assert {case[0].replace("-", "_") for case in CASES} == set(vexel.operations())


@pytest.mark.parametrize("sample", sorted({s for case in CASES for s in case[3]}))
def test_read_gives_the_decoded_file(samples, tmp_path, sample):
    image = vexel.read(samples[sample])
    channels = {"gray": 1, "gray_alpha": 2, "rgb": 3, "rgba": 4}[sample.rstrip("0123456789")]
    assert image.ndim == (2 if channels == 1 else 3) and image.dtype == (np.uint16 if "16" in sample else np.uint8)
    for extension in (".png", ".pnm") if channels in (1, 3) else (".png",):
        copy = tmp_path / f"copy{extension}"
        vexel.write(copy, image)
        np.testing.assert_array_equal(vexel.read(copy), image)


@pytest.mark.parametrize("op,cli,params,sample",
                         [(op, cli, params, s) for op, cli, params, names in CASES for s in names],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_same_bytes_as_the_command(vexel_command, samples, tmp_path, op, cli, params, sample):
    path = samples[sample]
    image = vexel.read(path)
    function = getattr(vexel, op.replace("-", "_"))
    args = [image]
    files = [path]
    params = dict(params)
    if op == "blend":
        other = image[:, ::-1].copy()
        other_path = tmp_path / "other.png"
        vexel.write(other_path, other)
        args.append(other)
        files.append(other_path)
    if op == "rotate":
        args.append(params.pop("angle"))
    out_path = tmp_path / "out.png"
    leading = [c for c in cli if not str(c).startswith("-") and op == "rotate"]
    options = [c for c in cli if c not in leading]
    status, error = vexel_command("run", op, "--quiet", "--threads", 3, *options, *leading, *files, out_path)
    assert status == 0, error
    expected = vexel.read(out_path)
    result = function(*args, **params, threads=2)
    assert result.dtype == expected.dtype
    np.testing.assert_array_equal(result, expected)


# One operation of each alpha rule, with alpha by the rule and as a channel.
@pytest.mark.parametrize("op,cli,params", [
    ("median", ["--radius", 2], {"radius": 2}),
    ("resize", ["--scale", 60], {"scale": 60}),
    ("invert", [], {}),
    ("levels", ["--gamma", 1.5], {"gamma": 1.5}),
    ("blend", ["--mode", "multiply", "--opacity", 70], {"mode": "multiply", "opacity": 70}),
])
@pytest.mark.parametrize("sample", ["rgba8", "gray_alpha8"])
def test_alpha_as_the_command(vexel_command, samples, tmp_path, op, cli, params, sample):
    image = vexel.read(samples[sample])
    args, files = [image], [samples[sample]]
    if op == "blend":
        other = image[::-1].copy()
        vexel.write(tmp_path / "other.png", other)
        args.append(other)
        files.append(tmp_path / "other.png")
    function = getattr(vexel, op)
    results = {}
    for alpha in ("premultiplied", "as-channel"):
        out_path = tmp_path / f"{alpha}.png"
        status, error = vexel_command("run", op, "--quiet", "--alpha", alpha, *cli, *files, out_path)
        assert status == 0, error
        results[alpha] = function(*args, **params, alpha=alpha)
        np.testing.assert_array_equal(results[alpha], vexel.read(out_path))
    np.testing.assert_array_equal(function(*args, **params), results["premultiplied"])
    np.testing.assert_array_equal(function(*args, **params, alpha="by-operation"), results["premultiplied"])
    assert not np.array_equal(results["premultiplied"], results["as-channel"])


@pytest.mark.parametrize("alpha,error", [("premultiply", ValueError), (1, TypeError), (None, TypeError)])
def test_bad_alpha(alpha, error):
    image = np.zeros((4, 5, 4), np.uint8)
    with pytest.raises(error, match="alpha"):
        vexel.box(image, alpha=alpha)
    with pytest.raises(error, match="alpha"):
        vexel.pipeline(image, "box", alpha=alpha)


def test_blend_mask_as_the_command(vexel_command, samples, tmp_path):
    image = vexel.read(samples["rgb8"])
    other = vexel.invert(image)
    mask = vexel.read(samples["gray8"])
    mask = vexel.resize(mask, width=image.shape[1], height=image.shape[0])
    for name, array in (("other", other), ("mask", mask)):
        vexel.write(tmp_path / f"{name}.png", array)
    status, error = vexel_command("run", "blend", "--quiet", "--mode", "multiply", "--mask", tmp_path / "mask.png",
                                  samples["rgb8"], tmp_path / "other.png", tmp_path / "out.png")
    assert status == 0, error
    result = vexel.blend(image, other, mode="multiply", mask=mask)
    np.testing.assert_array_equal(result, vexel.read(tmp_path / "out.png"))
    assert not np.array_equal(result, vexel.blend(image, other, mode="multiply"))


def test_defaults_are_the_commands():
    image = (np.arange(30 * 40 * 3) * 7 % 256).astype(np.uint8).reshape(30, 40, 3)
    np.testing.assert_array_equal(vexel.gaussian(image), vexel.gaussian(image, radius=2, sigma=1.0))
    np.testing.assert_array_equal(vexel.bilateral(image), vexel.bilateral(image, radius=2, spread=20))
    np.testing.assert_array_equal(vexel.levels(image), image)
    np.testing.assert_array_equal(vexel.curve(image), image)


@pytest.mark.parametrize("extension,options,lossless", [
    (".tif", {"tiff_compression": "deflate"}, True),
    (".webp", {"lossless": True}, True),
    (".webp", {"quality": 70}, False),
    (".jpg", {"quality": 95}, False),
    (".ppm", {}, True),
])
def test_other_formats_read_as_the_command_reads_them(vexel_command, samples, tmp_path, extension, options, lossless):
    image = vexel.read(samples["rgb8"])
    path = tmp_path / f"picture{extension}"
    try:
        vexel.write(path, image, **options)
    except OSError as error:
        pytest.skip(f"not built with this format: {error}")
    if lossless:
        np.testing.assert_array_equal(vexel.read(path), image)
    status, error = vexel_command("run", "invert", "--quiet", path, tmp_path / "out.png")
    assert status == 0, error
    np.testing.assert_array_equal(vexel.invert(vexel.read(path)), vexel.read(tmp_path / "out.png"))


@pytest.mark.parametrize("call,error,match", [
    (lambda p, a: vexel.write(p / "x.jpg", a, quality=0), ValueError, "quality: '0'"),
    (lambda p, a: vexel.write(p / "x.tif", a, tiff_compression="zip"), ValueError, "tiff-compression"),
    (lambda p, a: vexel.write(p / "x.png", a, compression=1.5), TypeError, "compression"),
    (lambda p, a: vexel.write(p / "x.gif", a), ValueError, "gif"),
    # A format that cannot hold the array is a bad value too, not a file error.
    (lambda p, a: vexel.write(p / "x.pgm", a), ValueError, "gray only"),
    (lambda p, a: vexel.write(p / "x.jpg", np.dstack([a, a[..., :1]])), ValueError, "flatten=True"),
    (lambda p, a: vexel.write(p / "x.webp", a.astype(np.uint16), lossless=True), ValueError, "uint8 array"),
    (lambda p, a: vexel.write(p / "missing" / "x.png", a), OSError, "missing"),
    (lambda p, a: vexel.write(p / "x.png", a.astype(np.float64)), TypeError, "float64"),
    (lambda p, a: vexel.read(p / "nothing.png"), FileNotFoundError, "nothing"),
])
def test_file_errors(tmp_path, call, error, match):
    with pytest.raises(error, match=match):
        call(tmp_path, np.zeros((4, 5, 3), np.uint8))
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_a_bad_file_is_an_os_error(tmp_path):
    (tmp_path / "bad.png").write_bytes(b"\x89PNG\r\n\x1a\n nothing more")
    with pytest.raises(OSError, match="bad.png"):
        vexel.read(tmp_path / "bad.png")


@pytest.mark.parametrize("steps,sample,alpha", [
    ("gaussian --radius 2 : resize --width 40 : sharpen", "rgba8", "by-operation"),
    ("gaussian --radius 2 : resize --width 40 : sharpen", "rgba8", "as-channel"),
    ("crop --x 5 --width 30 : rotate 90 : gray : gray --to colour", "rgb8", "by-operation"),
    ("flip-v : invert : resize --scale 50", "rgb16", "by-operation"),
])
def test_pipeline_as_the_command(vexel_command, samples, tmp_path, steps, sample, alpha):
    out_path = tmp_path / "out.png"
    status, error = vexel_command("run", *steps.split(), "--quiet", "--alpha",
                                  "as-channel" if alpha == "as-channel" else "premultiplied", samples[sample], out_path)
    assert status == 0, error
    result = vexel.pipeline(vexel.read(samples[sample]), steps, threads=2, alpha=alpha)
    np.testing.assert_array_equal(result, vexel.read(out_path))


def test_pipeline_refuses_bad_steps():
    image = np.zeros((8, 8, 3), np.uint8)
    for steps, error in (("blur : blend", ValueError), ("blur : nothing", ValueError), ("rotate", ValueError)):
        with pytest.raises(error):
            vexel.pipeline(image, steps)
    with pytest.raises(ValueError):
        vexel.pipeline(image, "blur", alpha="premultiply")
