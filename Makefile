# make run    build and start the program (under Xvfb when there is no display)
# make test   build everything and run every test, including the sanitizer build of the core
# make build  build without running; the program lands at build/ostrivan-halvek
# make bench  run the benchmarks
# make fuzz   run every fuzz target for FUZZ_SECONDS each (default 300), all at once
BUILD ?= build
ASAN_BUILD ?= build/asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300

.PHONY: setup configure build run test test-asan test-fuzz bench fuzz clean

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run $(BUILD)

test: build test-asan test-fuzz
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOH_CORE_ONLY=ON -DOH_SANITIZE=ON > /dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets build on their own with clang in build/fuzz; make test gives
# each a short run, make fuzz a long one.
test-fuzz: setup
	@FUZZ_SEED=1 bash fuzz/run 30

fuzz: setup
	@bash fuzz/run $(FUZZ_SECONDS)

bench: build
	@bash bench/run $(BUILD)

clean:
	rm -rf $(BUILD)
