"""Shared fixtures: the vexel command (the oracle of the package's bytes) and sample files."""

import os
import subprocess

import pytest

_HERE = os.path.dirname(os.path.abspath(__file__))


def command_path():
    return os.environ.get("VEXEL_COMMAND") or os.path.join(_HERE, "..", "..", "build", "vexel")


def run_command(*args):
    """Runs the vexel command; returns (status, stderr)."""
    done = subprocess.run([command_path(), *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stderr


@pytest.fixture(scope="session")
def vexel_command():
    return run_command


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """Sample pictures as files: name -> path, for the shapes and depths the operations serve."""
    folder = tmp_path_factory.mktemp("samples")
    shapes = {
        "rgb8": (173, 61, 3, 8),
        "gray8": (64, 37, 1, 8),
        "rgba8": (45, 50, 4, 8),
        "gray_alpha8": (33, 29, 2, 8),
        "rgb16": (71, 43, 3, 16),
        "gray16": (40, 33, 1, 16),
    }
    paths = {}
    for name, (width, height, channels, depth) in shapes.items():
        path = folder / f"{name}.png"
        status, error = run_command("sample", path, "--width", width, "--height", height, "--channels", channels,
                                    "--depth", depth)
        assert status == 0, error
        paths[name] = path
    return paths
