# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (the posix
# thread model, so std::thread works). The programs link the C++ run-time,
# libgcc and the threads library statically: each .exe needs no DLL beyond
# the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})

# Programs come from this machine; libraries and headers only from the
# Windows sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# --no-insert-timestamp: the PE header's link time stays 0, so the same
# sources give the same .exe bytes on every build.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Built programs run under Wine, in a prefix of the build folder's own that
# the test fixture creates (tests/wine/).
find_program(NOBELUNE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(NOBELUNE_WINE64 NAMES wine64 wine)
if(NOBELUNE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run;${CMAKE_BINARY_DIR}/wine-prefix;${NOBELUNE_WINE64})
endif()
