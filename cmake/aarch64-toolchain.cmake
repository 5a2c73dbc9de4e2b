# Cross build for AArch64 Linux with Debian's cross compilers; programs built
# here run under user-mode emulation (test discovery and ctest included).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VEXEL_AARCH64_TRIPLE aarch64-linux-gnu)
set(VEXEL_AARCH64_SYSROOT /usr/${VEXEL_AARCH64_TRIPLE})
set(CMAKE_C_COMPILER ${VEXEL_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VEXEL_AARCH64_TRIPLE}-g++)

# Libraries come from the cross sysroot and from the system's multiarch
# aarch64 packages (libpng-dev:arm64 puts them in /usr/lib/aarch64-linux-gnu),
# never from the build machine's own library directories.
set(CMAKE_FIND_ROOT_PATH ${VEXEL_AARCH64_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VEXEL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VEXEL_QEMU_AARCH64)
  # The sysroot's own libc first, never the multiarch one (see .ci/aarch64).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXEL_QEMU_AARCH64} -L ${VEXEL_AARCH64_SYSROOT}
      -E LD_LIBRARY_PATH=${VEXEL_AARCH64_SYSROOT}/lib)
endif()

# GCC 12 for aarch64 reports std::reverse on a std::vector<uint8_t> copy as an
# overflow (a false positive x86-64 GCC 12 does not give): kept as a warning.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=stringop-overflow")
