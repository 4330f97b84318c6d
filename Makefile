# Nobelune: the commands a developer needs.
#   make run    install what is missing, build, start the window
#   make test   install what is missing, build with warnings as errors, run every test,
#               then build and run them again under AddressSanitizer and UBSan,
#               then fuzz the two file readers for a minute
#   make bench  time the series evaluation (release build)
#   make package  the Debian package dist/nobelune_<version>_amd64.deb from a
#               hardened release build, and the Windows zip when there is a windows target
#   make clean  remove the build folders and dist/

.PHONY: all deps build run test bench package clean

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

# The Windows zip joins the packages once this Makefile has a windows target.
windows_zip := $(if $(shell grep -s '^windows:' $(firstword $(MAKEFILE_LIST))),windows)

package: deps $(windows_zip)
	cmake --preset package
	cmake --build --preset package
	rm -rf build/package/packages
	cpack --preset package
	mkdir -p dist
	cp build/package/packages/nobelune_*_amd64.deb dist/
	@ls -l dist

clean:
	rm -rf build dist
