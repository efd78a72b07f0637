# Finding what the build needs; where something is missing, the error names the Debian package
# that has it and the group of tools/install-deps that installs it.

function(sprite2bmp_missing what package group)
  message(FATAL_ERROR "${what} not found: install ${package} (tools/install-deps ${group})")
endfunction()

# find_package(NAME ARGS...), failing with the package's name.
macro(sprite2bmp_find_package name package group)
  find_package(${name} QUIET ${ARGN})
  if(NOT ${name}_FOUND)
    sprite2bmp_missing(${name} ${package} ${group})
  endif()
endmacro()

# find_path(VARIABLE HEADER ARGS...), likewise.
macro(sprite2bmp_find_header variable header package group)
  find_path(${variable} ${header} ${ARGN})
  if(NOT ${variable})
    sprite2bmp_missing(${header} ${package} ${group})
  endif()
endmacro()

# clang keeps the sanitizers' and libFuzzer's runtime libraries in a package of their own.
function(sprite2bmp_require_sanitizer flag)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS ${flag})
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
    string(MAKE_C_IDENTIFIER "SPRITE2BMP_LINKS${flag}" result)
    check_cxx_source_compiles("int main() { return 0; }" ${result})
    if(NOT ${result})
      sprite2bmp_missing("clang's ${flag} runtime" libclang-rt-14-dev sanitize)
    endif()
  endif()
endfunction()
