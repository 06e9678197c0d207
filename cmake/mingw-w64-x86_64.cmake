# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so std::thread and
# std::jthread work). The Windows libraries built from Debian's source packages live in a prefix
# outside the clone: ZELVO_WIN_DEPS_PREFIX (environment or cache), see scripts/build-windows-deps.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zelvo_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zelvo_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zelvo_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_zelvo_triplet}-windres)

if(NOT ZELVO_WIN_DEPS_PREFIX AND DEFINED ENV{ZELVO_WIN_DEPS_PREFIX})
  set(ZELVO_WIN_DEPS_PREFIX "$ENV{ZELVO_WIN_DEPS_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVO_WIN_DEPS_PREFIX)

# Look for headers, libraries and packages only in the MinGW tree and the dependency prefix, never
# in the build machine's /usr (its GTK, curl and OpenSSL are Linux libraries); programs on the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_zelvo_triplet} ${ZELVO_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the dependency prefix only.
if(ZELVO_WIN_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${ZELVO_WIN_DEPS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Everything static: the program needs no MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
