# Top-level commands. Every target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
SQLITE3MC_DIR := $(BUILD)/_deps/sqlite3mc
empty :=
space := $(empty) $(empty)

.PHONY: deps configure build test test-asan test-tsan fuzz bench shots demo package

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

# Configures a sanitizer build once: its folder $(1), the sanitizer flags $(2), C++ warnings that stay warnings $(3).
define configure-sanitized
	@if [ ! -f $(1)/build.ninja ]; then \
	  cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=None -DKELO_BUILD_BENCH=OFF \
	    -DCMAKE_C_FLAGS="-O1 -g1 $(2)" \
	    -DCMAKE_CXX_FLAGS="-O1 -g1 $(2) $(3)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(2)" -DCMAKE_SHARED_LINKER_FLAGS="$(2)" \
	    -DKELO_SQLITE3MC_DIR=$(abspath $(SQLITE3MC_DIR)) $(CMAKE_ARGS); \
	fi
endef

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own.
# Only third-party libraries have suppressions (scripts/sanitizers/); our own code has none.
ASAN_BUILD ?= build-asan
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
SAN_DIR := $(abspath scripts/sanitizers)
test-asan: deps
	$(call configure-sanitized,$(ASAN_BUILD),$(SANITIZE),-Wno-error=maybe-uninitialized)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0 \
	  LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SAN_DIR)/ubsan.supp \
	  ctest --output-on-failure --timeout 1200 -j$(JOBS) -LE bench

# The tests of the threaded libraries (the HTTP tool, the download engine, the replay engine, the IM layer),
# built with ThreadSanitizer in a folder of its own and run one at a time. Not part of `make test` or CI (a TSan
# build is slow): run it by hand with `make test-tsan JOBS=2` after a change to threads or locking. Qt's and
# third-party libraries' internals have suppressions (scripts/sanitizers/tsan.supp); our own code has none.
# ignore_noninstrumented_modules: the memory Qt, libcurl and libmosquitto touch themselves is not checked, as they
# are not built with the sanitizer; every access our code makes still is. Qt's event queue orders what a worker
# hands to the UI thread under a futex lock of its own, which the sanitizer cannot see: workers hand values over
# through kelo::postTo (platform/base/UiThread.h), which states that order in our code, never as arguments of a
# queued signal. die_after_fork=0: a test that starts a helper program through QProcess (a loopback proxy) is
# otherwise refused every later thread; our own forks only exec.
TSAN_BUILD ?= build-tsan
TSAN_SANITIZE := -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS := http_test http_proxy_test \
  download_db_test download_naming_test download_folder_test download_flow_test download_replay_flow_test \
  download_devserver_test download_queue_test replay_engine_test \
  im_broker_test im_client_test im_unit_test im_voice_test im_attachment_test im_event_hub_test im_proxy_test \
  im_chat_data_test
test-tsan: deps
	$(call configure-sanitized,$(TSAN_BUILD),$(TSAN_SANITIZE),-Wno-error=tsan)
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TESTS) kelo-devserver kelo-fetch
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS=suppressions=$(SAN_DIR)/tsan.supp:ignore_noninstrumented_modules=1:die_after_fork=0:halt_on_error=0:second_deadlock_stack=1:history_size=4 \
	  ctest --output-on-failure --timeout 1800 -j1 -R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))$$'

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
