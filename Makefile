# Top-level commands. Every target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= Release
SQLITE3MC_DIR := $(BUILD)/_deps/sqlite3mc

.PHONY: deps configure build test bench shots demo

deps:
	scripts/deps.sh
	scripts/fetch-sqlite3mc.sh $(SQLITE3MC_DIR)

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELO_SQLITE3MC_DIR=$(abspath $(SQLITE3MC_DIR)); \
	fi

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 --repeat until-pass:2 -j$(JOBS) -LE bench

bench: build
	cd $(BUILD) && ctest --output-on-failure -L bench -V

shots: build
	$(BUILD)/app/shots/kelo-shots $(BUILD)/shots

demo: build
	scripts/demo.sh $(BUILD)
