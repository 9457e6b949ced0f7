# The README's two commands are `make run` and `make test`; both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: deps configure build run test bench bench-app soak package fuzz test-asan format format-check

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The player and what it needs (its page, its icons), not the tests, tools or benchmarks.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target pelu-pet-player
	$(BUILD)/bin/pelu-pet-player

test: build format-check
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_SECONDS=30

bench: build
	$(BUILD)/bin/pelu-bench-loader
	$(BUILD)/bin/pelu-bench-deep-check
	$(BUILD)/bin/pelu-bench-make
	PELU_APP_AUTOMATION=$(BUILD)/bin/pelu-pet-player-automation node bench/host.bench.mjs

# The Debian package, $(BUILD)/pelu-pet-player_<version>_<architecture>.deb.
package: build
	cmake --build $(BUILD) --target package

# The real program's cost per state against two anchors, and its latencies (bench/app/bench.mjs).
bench-app: build
	PELU_BUILD=$(BUILD) node bench/app/bench.mjs

# SOAK_MINUTES of random use; prints the PSS slope and the page's errors.
SOAK_MINUTES ?= 60
soak: build
	PELU_BUILD=$(BUILD) SOAK_MINUTES=$(SOAK_MINUTES) node bench/app/soak.mjs

# Each libFuzzer target for FUZZ_SECONDS (all at once) in a clang build of its own.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-19 \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DPELU_HOST=OFF -DPELU_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-manifest fuzz-loader fuzz-gif fuzz-webp fuzz-apng fuzz-png-frame \
	  pelu-fuzz-seeds pelu-fuzz-image-seeds
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The GoogleTest suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= build-asan
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELU_SANITIZE=ON -DPELU_HOST=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every source formatted as .clang-format and .prettierrc.json say; Prettier is one of the page's npm packages.
# format-check changes nothing and fails on the first file that `make format` would change.
C_SOURCES = git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp'
PAGE_SOURCES = git ls-files -z '*.ts' '*.tsx' '*.mjs' '*.css' '*.html'
PRETTIER = page/node_modules/.bin/prettier --log-level warn
format: deps
	cd page && { [ -d node_modules ] || npm ci --no-audit --no-fund; }
	$(C_SOURCES) | xargs -0 clang-format-19 -i
	$(PAGE_SOURCES) | xargs -0 $(PRETTIER) --write

format-check: deps
	cd page && { [ -d node_modules ] || npm ci --no-audit --no-fund; }
	$(C_SOURCES) | xargs -0 clang-format-19 --dry-run -Werror
	$(PAGE_SOURCES) | xargs -0 $(PRETTIER) --check
