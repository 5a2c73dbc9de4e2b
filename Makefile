# The two commands: `make run` (the main job) and `make test` (every test).
# Both install what this machine lacks, configure, and build first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Test programs run at once (ctest -j); the sanitized run asks for fewer.
TEST_JOBS ?= $(JOBS)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean

all: build

# Debian packages the build needs; installed only when missing (dpkg-query,
# unlike dpkg -s, is not confused when a package is also installed for
# another architecture).
PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev \
  libtiff-dev libwebp-dev pkg-config \
  python3-dev pybind11-dev python3-numpy python3-pytest python3-dask python3-distributed
deps:
	@missing=""; for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/vexel info
	@sh examples/demo.sh $(BUILD) $(BUILD)/demo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# The peers the benchmarks measure against in the same run (OpenCV, pixman,
# libvips' command, SciPy and scikit-image); installed only when missing, and
# the build configured again so that it finds them.
BENCH_PACKAGES := libopencv-dev libpixman-1-dev libvips-tools python3-scipy python3-skimage
bench: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)

# The AArch64 cross build, every test program run under emulation.
.PHONY: test-aarch64
test-aarch64:
	JOBS=$(JOBS) .ci/aarch64

# ---- install: the bundle, the command, the operations library, the headers,
# vexel.pc and vexel-ops.pc under PREFIX.
# The command lives beside the bundle (it loads vexel.so from its own folder);
# bin/vexel links to it.
PREFIX ?= /usr/local
# The Python package goes where Debian's own interpreter looks under PREFIX
# (/usr/local/lib/python3.X/dist-packages); another python3 first on PATH does not count.
PYTHON ?= /usr/bin/python3
PYTHON_SITE ?= $(PREFIX)/lib/python$(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null)/dist-packages
.PHONY: install install-files tsan fuzz
install: build
	@$(MAKE) --no-print-directory install-files BUILD=$(BUILD) PREFIX=$(PREFIX)

install-files:
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/lib/vexel $(DESTDIR)$(PREFIX)/lib/pkgconfig \
	  $(DESTDIR)$(PREFIX)/include/vexel $(DESTDIR)$(PREFIX)/share/vexel/examples
	install -m 755 $(BUILD)/vexel $(DESTDIR)$(PREFIX)/lib/vexel/vexel
	install -m 644 $(BUILD)/vexel.so $(DESTDIR)$(PREFIX)/lib/vexel/vexel.so
	ln -sf ../lib/vexel/vexel $(DESTDIR)$(PREFIX)/bin/vexel
	install -m 644 include/vexel/vexel.h include/vexel/dialog.h include/vexel/ops.h $(DESTDIR)$(PREFIX)/include/vexel/
	install -m 644 examples/minimal-host.c examples/ops-example.c $(DESTDIR)$(PREFIX)/share/vexel/examples/
	install -m 755 $(BUILD)/libvexel-ops.so.0.1.0 $(DESTDIR)$(PREFIX)/lib/
	ln -sf libvexel-ops.so.0.1.0 $(DESTDIR)$(PREFIX)/lib/libvexel-ops.so.0
	ln -sf libvexel-ops.so.0 $(DESTDIR)$(PREFIX)/lib/libvexel-ops.so
	sed 's|%PREFIX%|$(PREFIX)|' $(BUILD)/vexel.pc.in > $(DESTDIR)$(PREFIX)/lib/pkgconfig/vexel.pc
	sed 's|%PREFIX%|$(PREFIX)|' $(BUILD)/vexel-ops.pc.in > $(DESTDIR)$(PREFIX)/lib/pkgconfig/vexel-ops.pc
	@if [ -d $(BUILD)/python/vexel ]; then \
	  install -d $(DESTDIR)$(PYTHON_SITE)/vexel && \
	  install -m 644 $(BUILD)/python/vexel/*.py $(DESTDIR)$(PYTHON_SITE)/vexel/ && \
	  install -m 755 $(BUILD)/python/vexel/_vexel*.so $(DESTDIR)$(PYTHON_SITE)/vexel/ && \
	  ln -sf ../../../vexel/vexel.so $(DESTDIR)$(PYTHON_SITE)/vexel/vexel.so && \
	  echo "Python package in $(DESTDIR)$(PYTHON_SITE)/vexel"; fi
	@echo "installed under $(DESTDIR)$(PREFIX)"

# ---- ThreadSanitizer build of the thread tests of the command and the library (not part of `make test`).
tsan: deps
	cmake -S . -B build-tsan -DVEXEL_SANITIZE=thread -DVEXEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-tsan -j $(JOBS) --target vexel vexel_command command_test ops_test strips_test
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/command_test --gtest_filter='Operations.*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/strips_test
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/ops_test --gtest_filter='*Threads*:*Progress*'

# ---- clang: the same build and tests with the second compiler (build-clang/),
# and the format check of every C and C++ file against .clang-format. Each
# installs clang or clang-format first when missing.
CLANG_BUILD ?= build-clang
define need_tool
	@command -v $(1) >/dev/null 2>&1 || { echo "installing: $(2)"; if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $(2); }
endef
.PHONY: test-clang format-check
test-clang: deps
	$(call need_tool,clang++,clang)
	@$(MAKE) --no-print-directory test BUILD=$(CLANG_BUILD) JOBS=$(JOBS) \
	  CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)"

format-check:
	$(call need_tool,clang-format,clang-format)
	@files=$$(git ls-files '*.c' '*.cc' '*.cpp' '*.h'); \
	clang-format --dry-run --Werror $$files && echo "format: $$(echo $$files | wc -w) files as .clang-format has them"

# ---- libFuzzer over the image readers, for FUZZ_SECONDS (not part of `make test`).
FUZZ_SECONDS ?= 120
FUZZ_BUILD ?= build-fuzz
fuzz: deps
	$(call need_tool,clang++,clang)
	mkdir -p $(FUZZ_BUILD)/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	  -DVEXEL_HAVE_PNG -DVEXEL_HAVE_JPEG -DVEXEL_HAVE_TIFF -DVEXEL_HAVE_WEBP -I. -Iinclude fuzz/image_fuzzer.cpp \
	  host/image/image.cpp host/image/png.cpp host/image/pnm.cpp host/image/jpeg.cpp host/image/tiff.cpp \
	  host/image/webp.cpp -lpng -ljpeg -ltiff -lwebpmux -lwebpdemux -lwebp -lz -pthread -o $(FUZZ_BUILD)/image_fuzzer
	$(FUZZ_BUILD)/image_fuzzer -artifact_prefix=$(FUZZ_BUILD)/ -max_total_time=$(FUZZ_SECONDS) -max_len=20000 -rss_limit_mb=4096 \
	  -timeout=20 $(FUZZ_BUILD)/corpus fuzz/corpus
