# Entry points for players, game authors and CI.
#   make run    install what is missing, build, play the demo game
#   make test   install what is missing, build under the sanitizers, run every test
#   make bench  build optimised and run the benchmarks
#   make fuzz   build the libFuzzer targets with clang and run each briefly

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
GAME ?= build/release/demo

.PHONY: run test bench fuzz deps build clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/src/vnrun $(GAME)

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --preset asan

bench: build
	@set -e; for b in build/release/bench/vnrun_bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@set -e; mkdir -p build/fuzz/corpus; for f in build/fuzz/fuzz/fuzz_*; do \
	  n=$$(basename $$f); mkdir -p build/fuzz/corpus/$$n; echo "== $$n"; \
	  seeds=""; [ -d fuzz/corpus/$$n ] && seeds=fuzz/corpus/$$n; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 build/fuzz/corpus/$$n $$seeds 2>&1 | tail -n 3; done

clean:
	rm -rf build
