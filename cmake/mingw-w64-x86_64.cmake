# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), the
# runtime linked in statically so that the .exe files need no DLL beside them.
# Tests run under Wine through CTest (see wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVIK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only libraries built for the target (none, by default).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${ORVIK_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CLI11 is header-only: its headers are taken from the build machine, copied
# so that the host's /usr/include never lands on the include path.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "CLI11 for the cross build")

# GoogleTest is built from source with this same compiler.
set(ORVIK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

# Test programs (and test discovery) start through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# Test lists are read when CTest runs, not after each link: a slow start of
# Wine then cannot fail the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
