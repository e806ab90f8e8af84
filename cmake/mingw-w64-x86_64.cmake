# Cross-builds the Windows x64 modules on Debian with MinGW-w64 (the posix thread model, which
# std::thread needs). CORVALIN_WINDOWS_PREFIX names the folder that holds the libraries we build
# for Windows ourselves (libpng, libjpeg-turbo, GoogleTest).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVALIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVALIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVALIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVALIN_MINGW_TRIPLE}-windres)

# The runtime goes into each module, so that it needs nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

if(NOT CORVALIN_WINDOWS_PREFIX)
    set(CORVALIN_WINDOWS_PREFIX "$ENV{CORVALIN_WINDOWS_PREFIX}")
endif()
# Passed on to the test projects that try_compile builds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVALIN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVALIN_MINGW_TRIPLE} ${CORVALIN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(PKG_CONFIG_EXECUTABLE ${CORVALIN_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the Windows libraries")
set(ENV{PKG_CONFIG_LIBDIR} "${CORVALIN_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${CORVALIN_MINGW_TRIPLE}/lib/pkgconfig")
