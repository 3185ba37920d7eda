# Cross-builds the 32-bit Windows programs with Debian's mingw-w64 (g++-mingw-w64-i686), the
# build for 32-bit Windows (where a 64-bit program cannot run) and for 64-bit Windows alike:
#   cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANTREL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
