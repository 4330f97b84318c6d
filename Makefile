# Nobelune: the commands a developer needs. Every target but clean first runs
# scripts/install-deps, which installs only what is missing. README.md gives
# how long each takes.
#
#   make run    build the window and nobelune-cli (dev preset) and start the window
#   make check  the quick loop: build everything in the dev preset and run the test
#               suite once (no sanitizers, no fuzzing)
#   make test   what CI runs: build with warnings as errors and run every test, then
#               build and run them again under AddressSanitizer and UBSan, then fuzz
#               the two file readers for a minute
#   make bench  time the series evaluation (release build)
#   make build  build everything in the dev preset, without running anything
#   make clean  remove the build folders

.PHONY: all deps configure build run check test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake --preset dev

build: configure
	cmake --build --preset dev

# Only what runs: the window and the terminal version it points to without a display.
run: configure
	cmake --build --preset dev --target nobelune nobelune-cli
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here: run build/dev/app/nobelune-cli 10000 to compute in the terminal."; \
	else \
	  build/dev/app/nobelune; \
	fi

check: build
	ctest --preset dev -j 2

test: deps
	cmake --preset ci
	cmake --build --preset ci
	ctest --preset ci -j 2
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j 2
	scripts/fuzz 60

bench: deps
	cmake --preset release
	cmake --build --preset release --target nobelune-bench
	build/release/bench/nobelune-bench

clean:
	rm -rf build
