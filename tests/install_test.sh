#!/bin/sh
# `make install` into a fresh prefix, then the example host built against the
# installed header through pkg-config and run on the installed bundle, and the
# installed command run on a sample picture; the operations example built
# against the installed library through pkg-config and run.
set -eu
source_dir=$1
build_dir=$2
# A sanitized bundle needs a host built with the same sanitizers.
sanitize=${3:-}
flags=""
if [ -n "$sanitize" ]; then flags="-fsanitize=$sanitize"; fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$source_dir" install-files BUILD="$build_dir" PREFIX="$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc=${CC:-cc}
$cc -std=c99 -Wall -Wextra -Werror $flags -o "$prefix/minimal-host" "$prefix/share/vexel/examples/minimal-host.c" \
  $(pkg-config --cflags --libs vexel)
"$prefix/minimal-host" "$(pkg-config --variable=bundle vexel)"
# The operations library: the example finds the installed bundle beside it.
$cc -std=c99 -Wall -Wextra -Werror $flags -o "$prefix/ops-example" "$prefix/share/vexel/examples/ops-example.c" \
  $(pkg-config --cflags --libs vexel-ops) -Wl,-rpath,"$(pkg-config --variable=libdir vexel-ops)"
env -u VEXEL_BUNDLE "$prefix/ops-example" | grep -q '^median 320x200, resized to 160x100, 3 channels'
test "$(nm -D --defined-only "$prefix/lib/libvexel-ops.so" | awk '$2 == "T" && $3 !~ /^vexel_ops_/' | wc -l)" = 0
"$prefix/bin/vexel" info >/dev/null
"$prefix/bin/vexel" sample "$prefix/sample.pgm" --width 40 --height 30 --channels 1
"$prefix/bin/vexel" run levels --quiet --gamma 2 "$prefix/sample.pgm" "$prefix/out.png"
test -s "$prefix/out.png"
# The Python package, when built: Debian's interpreter finds it under the
# prefix's site folder and runs an operation on the installed bundle.
if [ -d "$build_dir/python/vexel" ]; then
  site=$(ls -d "$prefix"/lib/python3*/dist-packages)
  (cd "$prefix" && env -u VEXEL_BUNDLE PYTHONPATH="$site" /usr/bin/python3 -c '
import sys, vexel
image = vexel.read(sys.argv[1])
vexel.write(sys.argv[2], vexel.levels(image, gamma=2))
assert (vexel.read(sys.argv[2]) == vexel.read(sys.argv[3])).all()
assert vexel.__file__.startswith(sys.argv[4])
' "$prefix/sample.pgm" "$prefix/python.png" "$prefix/out.png" "$site")
fi
echo "install test: passed"
