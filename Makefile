# Thin wrapper over CMake for the everyday commands.
CMAKE ?= cmake
GENERATOR ?= Ninja
JOBS ?= 2

.PHONY: all build demo test test-sanitize clean

all: build

build:
	$(CMAKE) -S . -B build/release -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DSPRITE2BMP_TESTS=OFF
	$(CMAKE) --build build/release -j $(JOBS)

# Converts the bundled sample archive in build/demo.
demo: build
	rm -rf build/demo && mkdir -p build/demo
	cp samples/walk.dat samples/walk-low.pal samples/walk-high.pal build/demo/
	cd build/demo && ../release/sprite2bmp walk.dat walk-low.pal walk-high.pal
	@echo
	@echo "The frames are in build/demo:"
	@ls build/demo/*.bmp

test:
	$(CMAKE) -S . -B build/test -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(CMAKE) -S . -B build/sanitize -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DSPRITE2BMP_SANITIZE=ON -DSPRITE2BMP_WERROR=ON
	$(CMAKE) --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build

# Windows: cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake); the tests run under Wine
# in a private prefix, and compare the output with the Linux build's.
WINDOWS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake

.PHONY: windows test-windows

windows:
	$(CMAKE) -S . -B build/windows -G $(GENERATOR) $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DSPRITE2BMP_TESTS=OFF
	$(CMAKE) --build build/windows -j $(JOBS)
	@echo "The program is build/windows/sprite2bmp.exe"

test-windows: build
	$(CMAKE) -S . -B build/windows-test -G $(GENERATOR) $(WINDOWS_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPRITE2BMP_WERROR=ON \
	  -DSPRITE2BMP_LINUX_EXECUTABLE=$(CURDIR)/build/release/sprite2bmp
	$(CMAKE) --build build/windows-test -j $(JOBS)
	cd build/windows-test && ../../cmake/wine_session.sh ctest --output-on-failure -j $(JOBS)
