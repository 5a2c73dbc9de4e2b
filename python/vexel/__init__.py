"""vexel: the operations of ``vexel run`` on NumPy arrays.

    import vexel
    img = vexel.read("photo.png")
    vexel.write("quiet.png", vexel.median(img, radius=3))

Every operation of ``vexel run`` is a function here, with the command's name
(hyphens become underscores: ``flip-h`` is ``flip_h``), its options as keyword
parameters with the same defaults and limits, and ``threads=`` (0, the default,
means the machine's cores). The bytes are those the command writes for the same
image.

Arrays are ``uint8`` or ``uint16`` (16-bit samples in the file range
0..65535), of shape (H, W) or (H, W, C) with C from 1 to 4, with any strides
(an input that is not packed is copied once). Each call returns a new array
and never changes its input; the GIL is released while the kernels run, so
several Python threads may call at once. The result has the input's shape
when it has the input's channels; a result of another channel count is
(H, W) for one channel (transparency, gray of colour) and (H, W, C) for more
(gray(a, to="colour") of an (H, W) array), as NumPy code expects of gray.

``alpha=`` on every operation (and vexel.pipeline): "by-operation" (the
default, also spelt "premultiplied" as the command's ``--alpha`` does) applies
each operation's alpha rule to (H, W, 2) and (H, W, 4) arrays; "as-channel"
processes alpha like a colour channel (``--alpha as-channel``).

Errors: TypeError for a non-array, a wrong dtype or a 16-bit array given to an
8-bit operation; ValueError naming the parameter for a bad value, and for
empty arrays or arrays above MAX_SIDE pixels a side or MAX_PIXELS pixels;
OSError for files that cannot be read or written.

The bundle is ``$VEXEL_BUNDLE`` if set, else the ``vexel.so`` in this package.
``vexel.dask`` runs the local operations on Dask arrays and batches of files.
"""

import inspect
import numbers
import os

from . import _vexel

__all__ = ["read", "write", "operations", "pipeline", "MAX_SIDE", "MAX_PIXELS"]

MAX_SIDE = _vexel.MAX_SIDE
MAX_PIXELS = _vexel.MAX_PIXELS

_vexel.open(os.environ.get("VEXEL_BUNDLE") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "vexel.so"))

_OPERATIONS = {entry["name"]: entry for entry in _vexel.operations()}


def operations():
    """The names of the operations, in the order ``vexel run --help`` lists them."""
    return [name.replace("-", "_") for name in _OPERATIONS]


def pipeline(image, steps, *, threads=0, alpha="by-operation"):
    """Runs several operations on one image, each on what the last one made.

    ``steps`` as ``vexel run`` takes them, joined by " : ", for example
    ``"gaussian --radius 2 : resize --width 1200 : sharpen"``; every operation
    but blend serves. The bytes are those of the calls made one by one.
    ``alpha`` as for each operation (see ``vexel.median``).
    """
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"pipeline: threads must be an int, not {type(threads).__name__}")
    if not isinstance(steps, str):
        raise TypeError(f"pipeline: steps must be a str, not {type(steps).__name__}")
    return _vexel.pipeline(image, steps, int(threads), _alpha_as_channel("pipeline", alpha))


def read(path, *, orient=True):
    """Reads an image file into a new array: (H, W) for gray, (H, W, C) for gray+alpha, RGB or RGBA.

    The formats are those ``vexel run`` reads (PNG, PGM/PPM, JPEG, TIFF, WebP
    as built); 16-bit files give uint16 arrays in the file's range 0..65535.
    orient: turn a JPEG upright by its EXIF orientation (default True)."""
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(2, "No such file or directory", path)
    return _vexel.read(path, bool(orient))


def write(path, array, *, quality=90, lossless=False, compression=6, tiff_compression="lzw", flatten=False):
    """Writes a uint8 or uint16 array of shape (H, W) or (H, W, C) as an image file.

    The format follows the file name's extension, as for ``vexel run``. The file
    is written beside its name and renamed into place: a failure never leaves a
    partial file.

    quality: JPEG and WebP quality, 1 to 100 (default 90)
    lossless: lossless WebP (default False)
    compression: PNG compression, 0 (none, fastest) to 9 (smallest) (default 6)
    tiff_compression: TIFF compression, one of none, lzw, deflate (default 'lzw')
    flatten: composite alpha over white for formats without alpha (JPEG, PGM/PPM) (default False)"""
    options = {}
    for name, value, kind in (("quality", quality, int), ("compression", compression, int),
                              ("tiff-compression", tiff_compression, str)):
        if isinstance(value, bool) or not isinstance(value, numbers.Integral if kind is int else str):
            raise TypeError(f"write: {name.replace('-', '_')} must be {'an int' if kind is int else 'a str'}, "
                            f"not {type(value).__name__}")
        options[name] = str(value)
    for name, value in (("lossless", lossless), ("flatten", flatten)):
        if value:
            options[name] = "1"
    _vexel.write(os.fspath(path), array, options)


_ALPHA = ("by-operation", "premultiplied", "as-channel")


# What each operation does to the alpha of (H, W, 2) and (H, W, 4) arrays, by its rule.
_ALPHA_HELP = {
    "premultiplied": "'by-operation' (default; also 'premultiplied'): colour premultiplied by alpha, alpha "
                     "filtered as coverage, colour divided again; 'as-channel': alpha filtered like a colour",
    "kept": "'by-operation' (default; also 'premultiplied'): alpha kept as it is; 'as-channel': alpha given to "
            "the operation like a colour channel",
    "as colour": "'by-operation' (default), 'premultiplied' or 'as-channel': alpha moved with the colour",
}


def _alpha_as_channel(operation, alpha):
    """True for alpha="as-channel"; "by-operation" (the default) and "premultiplied" name the operation's rule."""
    if not isinstance(alpha, str):
        raise TypeError(f"{operation}: alpha must be a str, not {type(alpha).__name__}")
    if alpha not in _ALPHA:
        raise ValueError(f"{operation}: alpha must be one of {', '.join(_ALPHA)}, not {alpha!r}")
    return alpha == "as-channel"


def _default(option):
    text = option["default"]
    if option["kind"] == "flag":
        return False
    if text is None:
        return None
    if option["kind"] == "integer":
        return int(text)
    if option["kind"] == "number":
        return float(text)
    return text


def _option_text(operation, option, value):
    """A parameter's value as the command line gives it, or None to leave it out."""
    name, kind = option["name"], option["kind"]
    if value is None:
        return None
    if kind == "flag":
        if not isinstance(value, (bool, numbers.Integral)):
            raise TypeError(f"{operation}: {name} must be a bool, not {type(value).__name__}")
        return "1" if value else None
    if kind == "integer":
        if isinstance(value, bool) or not isinstance(value, numbers.Integral):
            raise TypeError(f"{operation}: {name} must be an int, not {type(value).__name__}")
        return str(int(value))
    if kind == "number":
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{operation}: {name} must be a number, not {type(value).__name__}")
        return repr(float(value))
    if not isinstance(value, str):
        raise TypeError(f"{operation}: {name} must be a str, not {type(value).__name__}")
    return value


def _docstring(entry):
    summary = entry["summary"]
    lines = [summary[:1].upper() + summary[1:] + "."]
    if not entry["sixteen_bit"]:
        lines.append("8-bit only: uint16 arrays are refused.")
    lines += ["", "Parameters:", "    image: uint8 or uint16 array, (H, W) or (H, W, C)"]
    if entry["takes_other"]:
        lines.append("    other: the array put onto image, of its size and depth (its channels or one)")
    if entry["positional"]:
        lines.append(f"    angle: {entry['positional'].replace('|', ', ')}")
    for option in entry["options"]:
        text = f"    {option['name']}: {option['help']}"
        if option["name"] == "mask" and entry["takes_other"]:
            text = "    mask: a gray array of image's size weighting other per pixel (default None)"
        elif option["kind"] == "choice":
            text += f", one of {option['choices'].replace('|', ', ')} (default {option['default']!r})"
        elif option["kind"] in ("integer", "number"):
            default = "" if option["default"] is None else f"default {option['default']}, "
            text += f" ({default}{option['low']:g} to {option['high']:g})"
        elif option["kind"] == "flag":
            text += " (default False)"
        elif option["default"] is not None:
            text += f" (default {option['default']!r})"
        lines.append(text)
    lines.append(f"    alpha: {_ALPHA_HELP[entry['alpha']]}")
    lines.append("    threads: threads calling the kernels, 0 to 256 (default 0: the machine's cores)")
    lines += ["", "Returns a new array. With image's channels it has image's shape; a result of another",
              "channel count is (H, W) for one channel and (H, W, C) for more."]
    return "\n".join(lines)


def _make(entry):
    name = entry["name"]
    parameters = [inspect.Parameter("image", inspect.Parameter.POSITIONAL_ONLY)]
    if entry["takes_other"]:
        parameters.append(inspect.Parameter("other", inspect.Parameter.POSITIONAL_OR_KEYWORD))
    if entry["positional"]:
        parameters.append(inspect.Parameter("angle", inspect.Parameter.POSITIONAL_OR_KEYWORD))
    for option in entry["options"]:
        parameters.append(inspect.Parameter(option["name"], inspect.Parameter.KEYWORD_ONLY, default=_default(option)))
    parameters.append(inspect.Parameter("alpha", inspect.Parameter.KEYWORD_ONLY, default="by-operation"))
    parameters.append(inspect.Parameter("threads", inspect.Parameter.KEYWORD_ONLY, default=0))
    signature = inspect.Signature(parameters)
    options = {option["name"]: option for option in entry["options"]}

    def operation(*args, **kwargs):
        try:
            bound = signature.bind(*args, **kwargs)
        except TypeError as error:
            raise TypeError(f"{python_name}(): {error}") from None
        bound.apply_defaults()
        given = dict(bound.arguments)
        image = given.pop("image")
        other = given.pop("other", None)
        threads = given.pop("threads")
        alpha_as_channel = _alpha_as_channel(name, given.pop("alpha"))
        if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
            raise TypeError(f"{name}: threads must be an int, not {type(threads).__name__}")
        positional = ""
        if entry["positional"]:
            angle = given.pop("angle")
            if isinstance(angle, bool) or not isinstance(angle, numbers.Integral):
                raise TypeError(f"{name}: angle must be an int, not {type(angle).__name__}")
            positional = str(int(angle))
        mask = given.pop("mask", None) if entry["takes_other"] else None
        texts = {}
        for key, value in given.items():
            text = _option_text(name, options[key], value)
            if text is not None:
                texts[key] = text
        return _vexel.run(name, image, other, mask, positional, texts, int(threads), alpha_as_channel)

    python_name = name.replace("-", "_")
    operation.__name__ = operation.__qualname__ = python_name
    operation.__module__ = __name__
    operation.__signature__ = signature
    operation.__doc__ = _docstring(entry)
    return operation


for _entry in _OPERATIONS.values():
    _function = _make(_entry)
    globals()[_function.__name__] = _function
    __all__.append(_function.__name__)
del _entry, _function
