# A thin layer over CMake. `make run` builds the game and runs it on the
# sample data; `make test` builds and runs the tests (sanitizer build, then
# the threaded tests under ThreadSanitizer); `make bench` runs the benchmarks;
# `make bench-clang` builds them with clang;
# `make install PREFIX=...` installs the game and its data; `make fuzz` runs
# every fuzz target for FUZZ_SECONDS (default 600), side by side on
# FUZZ_JOBS cores (default all), each on its share; `make sounds`
# plays the sample set's sounds, headless into build/release/test-sounds/
# and then on the audio device (SOUNDS_DRIVER=disk: SDL's disk driver,
# whose file is checked against the headless mix).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE := cmake -G Ninja -S .
ZOLTARIC_ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600

export ASAN_OPTIONS ?= halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS ?= halt_on_error=1:second_deadlock_stack=1

.PHONY: all run game install fuzz test test-asan test-tsan bench bench-clang deps clean sounds

all: game

deps:
	@bash scripts/install-deps.sh

game: deps
	$(CMAKE) -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLTARIC_TESTS=OFF -DZOLTARIC_BENCH=OFF
	cmake --build build/release -j $(JOBS)

# The game finds the data the build wrote beside it, from any folder.
run: game
	build/release/game/zoltaric $(ZOLTARIC_ARGS)

install: game
	cmake --install build/release --prefix "$(PREFIX)"

test: test-asan test-tsan

# The 3D device runs on Mesa's llvmpipe: no rasteriser threads (faster for
# small test frames), no shader cache on disk; the GL driver's own lasting
# allocations are not leaks of the project.
test-asan test-tsan: export LIBGL_ALWAYS_SOFTWARE = 1
test-asan test-tsan: export GALLIUM_DRIVER = llvmpipe
test-asan test-tsan: export LP_NUM_THREADS = 0
test-asan test-tsan: export MESA_SHADER_CACHE_DISABLE = true
test-asan test-tsan: export LSAN_OPTIONS = suppressions=$(CURDIR)/tests/lsan.supp

test-asan: deps
	$(CMAKE) -B build/test -DCMAKE_BUILD_TYPE=Debug -DZOLTARIC_SANITIZE=ON -DZOLTARIC_BENCH=OFF
	cmake --build build/test -j $(JOBS)
	set -o pipefail; ctest --test-dir build/test -j $(JOBS) --output-on-failure | tee build/test/ctest.log
	@bash scripts/skipped-tests.sh build/test/ctest.log

test-tsan: deps
	$(CMAKE) -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZOLTARIC_TSAN=ON -DZOLTARIC_BENCH=OFF
	cmake --build build/tsan -j $(JOBS) --target threads_tests
	set -o pipefail; ctest --test-dir build/tsan -L threads -j $(JOBS) --output-on-failure | tee build/tsan/ctest.log
	@bash scripts/skipped-tests.sh build/tsan/ctest.log

fuzz:
	@bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ $(CMAKE) -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLTARIC_FUZZ=ON -DZOLTARIC_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) $(if $(FUZZ_JOBS),FUZZ_JOBS=$(FUZZ_JOBS)) bash scripts/fuzz.sh build/fuzz

bench: deps
	$(CMAKE) -B build/bench -DCMAKE_BUILD_TYPE=Release -DZOLTARIC_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	@# bench_vs_gl places its sides on the processors itself; the others run on one core.
	@for b in build/bench/bench/bench_*; do echo "== $$b"; \
	  if [ "$${b##*/}" = bench_vs_gl ]; then $$b || exit 1; \
	  else ZOLTARIC_3D=1 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1 taskset -c 0 $$b || exit 1; fi; done

# The benchmarks built with clang, nothing run: CI builds them so, beside
# the g++ builds.
bench-clang: deps
	CC=clang CXX=clang++ $(CMAKE) -B build/bench-clang -DCMAKE_BUILD_TYPE=Release -DZOLTARIC_TESTS=OFF
	cmake --build build/bench-clang -j $(JOBS) --target bench_targets

SOUNDS_DRIVER ?=
sounds: game
	cmake --build build/release -j $(JOBS) --target zoltaric_sounds
	mkdir -p build/release/test-sounds
	ZOLTARIC_PLATFORM=headless build/release/tools/zoltaric_sounds --wav build/release/test-sounds/sounds.wav
	$(if $(SOUNDS_DRIVER),SDL_AUDIODRIVER=$(SOUNDS_DRIVER) SDL_DISKAUDIOFILE=$(CURDIR)/build/release/test-sounds/device.raw) \
	  ZOLTARIC_PLATFORM=sdl build/release/tools/zoltaric_sounds --compare build/release/test-sounds/sounds.wav

clean:
	rm -rf build
