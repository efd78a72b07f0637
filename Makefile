# Thin wrapper over CMake for the everyday commands.
CMAKE ?= cmake
GENERATOR ?= Ninja
JOBS ?= 2

# Each target first installs the Debian packages it lacks (tools/install-deps GROUP..., silent
# when all are there). On a machine set up by other means: make TARGET NO_DEPS=1.
DEPS = @$(if $(NO_DEPS),true,tools/install-deps)

.PHONY: all build demo test test-sanitize test-tsan fuzz fuzz-build fuzz-pack fuzz-readers fuzz-sheet \
  fuzz-frames fuzz-smoke clean

all: build

build:
	$(DEPS) build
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
	$(DEPS) build test
	$(CMAKE) -S . -B build/test -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(DEPS) build test sanitize
	$(CMAKE) -S . -B build/sanitize -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DSPRITE2BMP_SANITIZE=ON -DSPRITE2BMP_WERROR=ON
	$(CMAKE) --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest --output-on-failure -j $(JOBS)

# The tests of the conversion and its threads under ThreadSanitizer (clang); any report fails.
TSAN_TESTS = ImagePipeline|ConversionRun|PackRun|PixelDecoder|HostileInput|FaultInjection|Executable|Sprite2bmpProgram|SharedInputs|CommandLine|HostileFiles|PaletteFile
test-tsan:
	$(DEPS) build test sanitize
	$(CMAKE) -S . -B build/tsan -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DSPRITE2BMP_TSAN=ON -DSPRITE2BMP_WERROR=ON
	$(CMAKE) --build build/tsan -j $(JOBS) --target sprite2bmp_tests
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^($(TSAN_TESTS))'

# Fuzzing (clang, libFuzzer): `make fuzz FUZZ_SECONDS=3600` for a long run on one core. New
# inputs go to build/fuzz/corpus (start from fuzz/corpus); a finding stops the run with an error
# and leaves its input in build/fuzz/findings/ (minimise it into fuzz/crashers/ once fixed).
FUZZ_SECONDS ?= 600
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/

fuzz-build:
	$(DEPS) build sanitize
	$(CMAKE) -S . -B build/fuzz -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DSPRITE2BMP_SANITIZE=ON -DSPRITE2BMP_FUZZ=ON \
	  -DSPRITE2BMP_TESTS=OFF -DSPRITE2BMP_WERROR=ON
	$(CMAKE) --build build/fuzz -j $(JOBS) --target sprite2bmp_fuzzer bmp2sprite_fuzzer \
	  sprite2bmp_command_line_fuzzer sprite2bmp_listing_fuzzer bmp2sprite_sheet_fuzzer \
	  frame_reader_fuzzer

fuzz: fuzz-build
	mkdir -p build/fuzz/corpus build/fuzz/findings
	build/fuzz/fuzz/sprite2bmp_fuzzer $(FUZZ_FLAGS) build/fuzz/corpus fuzz/corpus

# The option grammar and the listing, FUZZ_SECONDS each (new inputs in build/fuzz/*_corpus).
fuzz-readers: fuzz-build
	mkdir -p build/fuzz/command_line_corpus build/fuzz/listing_corpus build/fuzz/findings
	build/fuzz/fuzz/sprite2bmp_command_line_fuzzer $(FUZZ_FLAGS) build/fuzz/command_line_corpus \
	  fuzz/command_line_corpus
	build/fuzz/fuzz/sprite2bmp_listing_fuzzer $(FUZZ_FLAGS) build/fuzz/listing_corpus fuzz/corpus

# bmp2sprite's frame readers and encoder: any bytes as a frame.
fuzz-pack: fuzz-build
	mkdir -p build/fuzz/pack_corpus build/fuzz/findings
	build/fuzz/fuzz/bmp2sprite_fuzzer $(FUZZ_FLAGS) build/fuzz/pack_corpus fuzz/pack_corpus

# bmp2sprite --sheet: any bytes as a sheet's description and picture.
fuzz-sheet: fuzz-build
	mkdir -p build/fuzz/sheet_corpus build/fuzz/findings
	build/fuzz/fuzz/bmp2sprite_sheet_fuzzer $(FUZZ_FLAGS) build/fuzz/sheet_corpus fuzz/sheet_corpus

# The frame reader alone: any bytes as a BMP or PNG file.
fuzz-frames: fuzz-build
	mkdir -p build/fuzz/frame_corpus build/fuzz/findings
	build/fuzz/fuzz/frame_reader_fuzzer $(FUZZ_FLAGS) build/fuzz/frame_corpus fuzz/frame_corpus

# The short runs for continuous integration.
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=180
	$(MAKE) fuzz-pack FUZZ_SECONDS=120
	$(MAKE) fuzz-sheet FUZZ_SECONDS=60
	$(MAKE) fuzz-readers FUZZ_SECONDS=45
	$(MAKE) fuzz-frames FUZZ_SECONDS=60

clean:
	rm -rf build

# The sample, the README's picture, installation and packages.
.PHONY: sample picture install package

# Redraws samples/ from samples/make_sample.cc.
sample: build
	$(CMAKE) --build build/release --target make_sample
	build/release/make_sample samples

# Redraws docs/demo.png from the frames that 'make demo' writes.
picture: demo
	$(DEPS) test
	python3 docs/contact_sheet.py docs/demo.png $$(ls build/demo/walk_*.bmp | sort -V)

# Installs the tool and its man page under /usr/local, or under PREFIX=... when given.
install: build
	$(CMAKE) --install build/release $(if $(PREFIX),--prefix $(PREFIX))

# Builds build/release/sprite2bmp_VERSION_ARCH.deb and sprite2bmp-VERSION-Linux.tar.gz.
package: build
	$(DEPS) package
	cd build/release && cpack

# Windows: cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake); the tests run under Wine
# in a private prefix, and compare the output with the Linux build's.
WINDOWS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake

.PHONY: windows test-windows

windows:
	$(DEPS) build windows
	$(CMAKE) -S . -B build/windows -G $(GENERATOR) $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DSPRITE2BMP_TESTS=OFF
	$(CMAKE) --build build/windows -j $(JOBS)
	@echo "The programs are build/windows/sprite2bmp.exe and build/windows/bmp2sprite.exe"

test-windows: build
	$(DEPS) build test windows
	$(CMAKE) -S . -B build/windows-test -G $(GENERATOR) $(WINDOWS_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPRITE2BMP_WERROR=ON \
	  -DSPRITE2BMP_LINUX_EXECUTABLE=$(CURDIR)/build/release/sprite2bmp
	$(CMAKE) --build build/windows-test -j $(JOBS)
	cd build/windows-test && ../../cmake/wine_session.sh ctest --output-on-failure -j $(JOBS)

# Benchmarks (never part of the test suite): micro-benchmarks, whole runs against the I/O floor
# on tmpfs, packing against converting, and eight archives with --jobs 1 against --jobs 2.
.PHONY: bench-build bench bench-run
bench-build:
	$(DEPS) build bench
	$(CMAKE) -S . -B build/bench -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DSPRITE2BMP_TESTS=OFF -DSPRITE2BMP_BENCH=ON $(CMAKE_FLAGS)
	$(CMAKE) --build build/bench -j $(JOBS)

bench: bench-build
	for b in build/bench/bench/*_bench; do $$b; done

bench-run: bench-build
	bench/run_bench.sh build/bench

# The page: the decoder compiled to WebAssembly with Debian's emscripten, laid out with the page's
# files in build/web for any static server (python3 -m http.server -d build/web). Its tests run
# the core under node against the native tool's files, and the page in Debian's chromium.
.PHONY: web test-web web-screenshot bench-web
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	$(DEPS) build web
	cd web && npm ci --no-audit --no-fund

web: web/node_modules/.package-lock.json
	$(DEPS) build web
	$(EMSCRIPTEN_ENV) emcmake $(CMAKE) -S . -B build/web-build -G $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Release -DSPRITE2BMP_WEB_OUT=$(CURDIR)/build/web $(CMAKE_FLAGS)
	$(EMSCRIPTEN_ENV) $(CMAKE) --build build/web-build -j $(JOBS)
	@echo "The page is in build/web: python3 -m http.server -d build/web, then open http://localhost:8000"

WEB_TEST_ENV = SPRITE2BMP_TOOL=$(CURDIR)/build/release/sprite2bmp SPRITE2BMP_WEB=$(CURDIR)/build/web

test-web: web build
	cd web && $(WEB_TEST_ENV) node --test test/

# Redraws docs/web.png, the page with the sample loaded, which test-web checks.
web-screenshot: web build
	cd web && $(WEB_TEST_ENV) SPRITE2BMP_UPDATE_SCREENSHOT=1 node --test test/page.test.js

# Decoding the benchmark archive (10,000 images) in the page against the native tool's run, and
# the page's ZIP, sheet and animation against -f png, --sheet and --animate, on tmpfs; prints the
# medians and their ratios.
# The downloads are timed on 10,000 images of 64 x 64; BENCH_WEB_TINY=1 adds 65,535 of 8 x 8.
BENCH_WEB_RUNS ?= 7
bench-web: web bench-build
	work=$$(mktemp -d /dev/shm/sprite2bmp-web-bench.XXXXXX) && \
	mkdir $$work/decode $$work/frames-64 $$work/frames-8 && \
	build/bench/bench/make_bench_archive $$work/decode 10000 && \
	build/bench/bench/make_bench_archive $$work/frames-64 10000 64 && \
	build/bench/bench/make_bench_archive $$work/frames-8 65535 8 && \
	(cd web && SPRITE2BMP_TOOL=$(CURDIR)/build/bench/sprite2bmp SPRITE2BMP_WEB=$(CURDIR)/build/web \
	  $(if $(BENCH_WEB_TINY),SPRITE2BMP_BENCH_TINY=1) \
	  node bench/page_bench.js $$work $(BENCH_WEB_RUNS)); \
	status=$$?; rm -rf $$work; exit $$status

# A fresh clone of the committed HEAD on a plain Debian 12 (debootstrap minbase with git and
# make), where `make demo` and `make test` install what they lack. Needs root; the base root is
# cached in /var/cache/sprite2bmp. See tools/test-fresh.
.PHONY: test-fresh
test-fresh:
	$(DEPS) fresh
	tools/test-fresh
