# Nobelune: the commands a developer needs.
#   make run    install what is missing, build, start the window
#   make test   install what is missing, build with warnings as errors, run every test,
#               then build and run them again under AddressSanitizer and UBSan,
#               then fuzz the two file readers for a minute
#   make bench  time the series evaluation (release build)
#   make clean  remove the build folders

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here: run build/dev/app/nobelune-cli 10000 to compute in the terminal."; \
	else \
	  build/dev/app/nobelune; \
	fi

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
