# What both Windows toolchain files share (cmake/mingw-w64-i686.cmake, -x86_64.cmake): Debian's
# mingw-w64 for VANTREL_MINGW_PREFIX, with the programs linked statically (the C and C++
# run-time libraries and winpthread inside the .exe), so that they run on a Windows PC
# without any further DLL.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the C++ library its threads; the win32 one has none in g++ 12.
find_program(VANTREL_MINGW_CXX NAMES ${VANTREL_MINGW_PREFIX}-g++-posix ${VANTREL_MINGW_PREFIX}-g++
             REQUIRED)
find_program(VANTREL_MINGW_CC NAMES ${VANTREL_MINGW_PREFIX}-gcc-posix ${VANTREL_MINGW_PREFIX}-gcc
             REQUIRED)
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_CXX})
set(CMAKE_C_COMPILER ${VANTREL_MINGW_CC})
set(CMAKE_RC_COMPILER ${VANTREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
