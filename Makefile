# Set-up and everyday commands. Each target installs what is missing first.
PRESET ?= release
BUILD_DIR := $(if $(filter dev,$(PRESET)),build-dev,build)
JOBS ?= $(shell nproc)
export QT_QPA_PLATFORM ?= offscreen
export SDL_VIDEODRIVER ?= dummy

.PHONY: deps configure build test run bench package fuzz clean

deps:
	@scripts/install-deps

configure: deps
	cmake --preset $(PRESET) > $(BUILD_DIR).configure.log || { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@echo "Converting examples/welcome.txt:"
	@$(BUILD_DIR)/cli/orlix-convert -o $(BUILD_DIR)/WELCOME.8xp examples/welcome.txt

bench: build
	@for b in $(BUILD_DIR)/bench/*-bench; do echo "== $$b"; $$b || exit 1; done

package: build
	cmake --build $(BUILD_DIR) --target package

# Each fuzz target for FUZZ_SECONDS seconds (default 60).
fuzz: deps
	scripts/run-fuzz

clean:
	rm -rf build build-dev build-fuzz
