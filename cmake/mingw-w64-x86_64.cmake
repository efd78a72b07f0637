# Cross-compiles for 64-bit Windows with mingw-w64 (the POSIX-threads variant, which the
# standard library's threads and GoogleTest need). Programs are linked statically so that the
# .exe needs no DLL beyond the system's, and run by Wine when CMake or ctest has to run one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPRITE2BMP_MINGW_PREFIX x86_64-w64-mingw32)
find_program(SPRITE2BMP_MINGW_CXX ${SPRITE2BMP_MINGW_PREFIX}-g++-posix)
if(NOT SPRITE2BMP_MINGW_CXX)
  message(FATAL_ERROR "${SPRITE2BMP_MINGW_PREFIX}-g++-posix not found: install "
                      "g++-mingw-w64-x86-64-posix (tools/install-deps windows)")
endif()
set(CMAKE_C_COMPILER ${SPRITE2BMP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPRITE2BMP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SPRITE2BMP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SPRITE2BMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
