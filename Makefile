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

# Benchmarks (never part of the test suite): micro-benchmarks, and whole runs against the I/O
# floor on tmpfs.
.PHONY: bench-build bench bench-run
bench-build:
	$(CMAKE) -S . -B build/bench -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DSPRITE2BMP_TESTS=OFF -DSPRITE2BMP_BENCH=ON $(CMAKE_FLAGS)
	$(CMAKE) --build build/bench -j $(JOBS)

bench: bench-build
	for b in build/bench/bench/*_bench; do $$b; done

bench-run: bench-build
	bench/run_bench.sh build/bench
