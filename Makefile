# Top-level commands. Every target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
SQLITE3MC_DIR := $(BUILD)/_deps/sqlite3mc

.PHONY: deps configure build test test-asan fuzz bench shots demo package

deps:
	scripts/deps.sh
	scripts/fetch-sqlite3mc.sh $(SQLITE3MC_DIR)

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELO_SQLITE3MC_DIR=$(abspath $(SQLITE3MC_DIR)) $(CMAKE_ARGS); \
	fi

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$(JOBS) -LE bench

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own.
# Only third-party libraries have suppressions (scripts/sanitizers/); our own code has none.
ASAN_BUILD ?= build-asan
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
SAN_DIR := $(abspath scripts/sanitizers)
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DKELO_BUILD_BENCH=OFF \
	    -DCMAKE_C_FLAGS="-O1 -g1 $(SANITIZE)" \
	    -DCMAKE_CXX_FLAGS="-O1 -g1 $(SANITIZE) -Wno-error=maybe-uninitialized" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)" \
	    -DKELO_SQLITE3MC_DIR=$(abspath $(SQLITE3MC_DIR)) $(CMAKE_ARGS); \
	fi
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0 \
	  LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SAN_DIR)/ubsan.supp \
	  ctest --output-on-failure --timeout 1200 -j$(JOBS) -LE bench

# Every fuzz target in fuzz/ for FUZZ_SECONDS each after a replay of its committed seeds, built with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own; fails on any crash, leak,
# sanitizer report or broken property. Only the parsers the targets name are compiled.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SANITIZE := -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined
fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DKELO_FUZZ=ON -DBUILD_TESTING=OFF \
	    -DKELO_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_C_FLAGS="-O1 -g $(FUZZ_SANITIZE)" -DCMAKE_CXX_FLAGS="-O1 -g $(FUZZ_SANITIZE)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(FUZZ_SANITIZE)" \
	    -DKELO_SQLITE3MC_DIR=$(abspath $(SQLITE3MC_DIR)) $(CMAKE_ARGS); \
	fi
	cmake --build $(FUZZ_BUILD) --target kelo_fuzzers -j$(JOBS)
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	cmake --build $(BUILD) --target kelo_benches -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -L bench -V

# The client's .deb in $(BUILD)/package/ (the install rules and CPack settings are in packaging/).
package: build
	cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

shots: build
	$(BUILD)/app/shots/kelo-shots $(BUILD)/shots

demo: build
	scripts/demo.sh $(BUILD)
