# GMP, the big-integer library, as one target on both systems: GMP::gmp
# (gmp.h and the library; the C interface, mpn_ and mpz_).
#
# Linux: Debian's libgmp-dev, linked as the shared libgmp.so.10 of the package
# libgmp10, which the .deb depends on through dpkg-shlibdeps.
#
# Windows: a static libgmp.a for x86-64, built by scripts/build-windows-gmp
# (which scripts/install-deps windows runs) from Debian's source package gmp
# with Debian's mingw-w64 compiler, once, into the folder that
# `scripts/build-windows-gmp --prefix` prints, outside the work tree. It is
# built fat (--enable-fat): it holds GMP's kernels for every x86-64 processor
# kind and chooses one when the program starts, so each .exe runs on any
# x86-64 processor and stays one file that needs no DLL beyond the system's.
# Its licences go into the Windows zip (packaging/windows).
#
# Linked by pi/ (the binary-splitting evaluation of the long lengths) and by
# the tests of what is built on it (tests/pi).
if(WIN32)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-gmp --prefix
    OUTPUT_VARIABLE NOBELUNE_WINDOWS_GMP_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(stamp ${NOBELUNE_WINDOWS_GMP_PREFIX}/nobelune-build.stamp)
  if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "GMP for Windows is not in ${NOBELUNE_WINDOWS_GMP_PREFIX}: "
      "scripts/install-deps windows builds it")
  endif()
  # A new build of the library configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stamp})
  add_library(GMP::gmp STATIC IMPORTED)
  set_target_properties(GMP::gmp PROPERTIES
    IMPORTED_LOCATION ${NOBELUNE_WINDOWS_GMP_PREFIX}/lib/libgmp.a
    INTERFACE_INCLUDE_DIRECTORIES ${NOBELUNE_WINDOWS_GMP_PREFIX}/include)
  # For the zip's notices: GMP's licence texts and Debian's copyright file of
  # its source, and the build as the stamp records it ("gmp DEBIAN-VERSION
  # DSC-SHA256 CONFIGURE-OPTIONS...").
  set(NOBELUNE_WINDOWS_GMP_DOCS ${NOBELUNE_WINDOWS_GMP_PREFIX}/share/doc/gmp)
  file(READ ${stamp} build)
  if(NOT build MATCHES "^gmp (([0-9]+:)?([^+-]+)[^ ]*) [0-9a-f]+ ([^\n]*)")
    message(FATAL_ERROR "${stamp} does not name a build of GMP: ${build}")
  endif()
  set(NOBELUNE_WINDOWS_GMP_VERSION ${CMAKE_MATCH_1})
  set(NOBELUNE_WINDOWS_GMP_UPSTREAM ${CMAKE_MATCH_3})
  set(NOBELUNE_WINDOWS_GMP_OPTIONS ${CMAKE_MATCH_4})
else()
  find_path(GMP_INCLUDE_DIR gmp.h)
  find_library(GMP_LIBRARY gmp)
  if(NOT GMP_INCLUDE_DIR OR NOT GMP_LIBRARY)
    message(FATAL_ERROR "GMP is missing (Debian package libgmp-dev): scripts/install-deps run installs it")
  endif()
  add_library(GMP::gmp UNKNOWN IMPORTED)
  set_target_properties(GMP::gmp PROPERTIES
    IMPORTED_LOCATION ${GMP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${GMP_INCLUDE_DIR})
endif()
