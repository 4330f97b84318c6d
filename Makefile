# Nobelune: the commands a developer needs. Every target but clean first runs
# scripts/install-deps, which installs only what is missing. README.md gives
# how long each takes.
#
#   make run    build the window and nobelune-cli (dev preset) and start the window
#   make check  the quick loop: build everything in the dev preset and run the test
#               suite once (no sanitizers, no fuzzing)
#   make test   what CI runs: build with warnings as errors and run every test, then
#               build and run them again under AddressSanitizer and UBSan, then fuzz
#               the two file readers for a minute, then cross-build for Windows and run
#               the Windows suites, the import check, the file comparison with the Linux
#               build and the window test under Wine
#   make windows  build nobelune.exe and nobelune-cli.exe for 64-bit Windows and pack
#               them with a read-me and the licences into
#               dist/nobelune-<version>-windows-x86_64.zip, listed in dist/SHA256SUMS
#   make bench  time the series evaluation (release build)
#   make build  build everything in the dev preset, without running anything
#   make package  the Debian package dist/nobelune_<version>_amd64.deb from a
#               hardened release build, and the Windows zip when there is a windows target;
#               both reproducible, listed in dist/SHA256SUMS
#   make clean  remove the build folders and dist/

.PHONY: all deps configure build run check test windows bench package clean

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
	cmake --preset windows
	cmake --build --preset windows
	ctest --preset windows -j 2

# The packages date their files SOURCE_DATE_EPOCH, or when it is not set the
# last commit (packaging/source_date_epoch.cmake), so one commit always gives
# the same bytes. dist/SHA256SUMS lists every file in dist/ for sha256sum -c.
write_sha256sums = cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.partial' -printf '%P\n' \
	| LC_ALL=C sort | xargs -r -d '\n' sha256sum -- >SHA256SUMS.partial && mv SHA256SUMS.partial SHA256SUMS

windows: deps
	cmake --preset windows
	cmake --build --preset windows --target windows-zip
	$(write_sha256sums)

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
	$(write_sha256sums)
	@ls -l dist

clean:
	rm -rf build dist
