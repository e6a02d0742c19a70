# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model), every
# executable and library linked statically so that each stands alone, and run under wine64
# with a prefix of the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAPSMITH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAPSMITH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAPSMITH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAPSMITH_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAPSMITH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread inside each file: no DLL of the compiler's to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests, and gtest's discovery at build time, run the executables through wine64. Debian puts
# wine64 in /usr/lib/wine when the wine wrapper package is not installed.
find_program(TAPSMITH_WINE64 NAMES wine64 HINTS /usr/lib/wine REQUIRED)
find_program(TAPSMITH_WINESERVER NAMES wineserver HINTS /usr/lib/wine REQUIRED)
set(TAPSMITH_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "The wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_COMMAND} -E env WINEPREFIX=${TAPSMITH_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  ${TAPSMITH_WINE64})
