# Nobelune: the commands a developer needs. Each target first runs
# scripts/install-deps for its purpose, which installs only what is missing.
# README.md gives how long each takes.
#
#   make run      build the window and nobelune-cli (dev preset) and start the window
#   make check    the quick loop: check the formatting, build the dev preset and run the
#                 quick tier of the tests
#   make test     what CI runs: the formatting; every tier but windows in the ci build
#                 (warnings are errors); the quick and window tiers again under
#                 AddressSanitizer and UBSan; the quick tier of the series and the
#                 benchmark under ThreadSanitizer; the two file readers fuzzed for a minute;
#                 the Windows build and its tier under Wine
#   make format   apply .clang-format to every C++ source
#   make windows  build nobelune.exe and nobelune-cli.exe for 64-bit Windows and pack
#                 them with a read-me and the licences into
#                 dist/nobelune-<version>-windows-x86_64.zip, listed in dist/SHA256SUMS
#   make bench    time the series evaluation (release build)
#   make build    build everything in the dev preset, without running anything
#   make package  the Debian package dist/nobelune_<version>_amd64.deb from a
#                 hardened release build, and the Windows zip; both reproducible,
#                 listed in dist/SHA256SUMS
#   make clean    remove the build folders and dist/
#
# Every configure step below says whether it builds the tests
# (-DNOBELUNE_BUILD_TESTS): the tests need GoogleTest, which make run,
# make windows, make bench and make package do not install.

.PHONY: all build run check test format format-check windows bench package clean

all: build

sources = $(shell git ls-files '*.cpp' '*.h')

# The slow cases that run under the sanitizers too: whole programs in faulty
# surroundings, 200,000 decimals, every thread count, the binary's runs, a
# lock's full wait.
sanitized_slow = '^(reliability\.(held_runs|records_file|planted_names|unwritable_result|read_only_directory)\.|reliability\.repeated_runs$$|cli\.long_length\.200k$$|cli\.bench_output\.(json|csv|threads)$$|CliTest\.|BenchBinaryTest\.|BenchModeTest\.|LongLengthTest\.TwoHundred|Paths/ThreadCountTest\.|BestTimesTest\.|HostileRecordsTest\.BinaryBytes$$)'

build:
	@scripts/install-deps check
	cmake --preset dev -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset dev

# Only what runs: the window and the terminal version it points to without a display.
run:
	@scripts/install-deps run
	cmake --preset dev -DNOBELUNE_BUILD_TESTS=OFF
	cmake --build --preset dev --target nobelune nobelune-cli
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here: run build/dev/app/nobelune-cli 10000 to compute in the terminal."; \
	else \
	  build/dev/app/nobelune; \
	fi

check:
	@scripts/install-deps check
	@$(MAKE) --no-print-directory format-check
	cmake --preset dev -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset dev
	ctest --preset dev -j 2 -L '^quick$$'

test:
	@scripts/install-deps test
	@$(MAKE) --no-print-directory format-check
	cmake --preset ci -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset ci
	ctest --preset ci -j 2
	cmake --preset sanitize -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset sanitize
	ctest --preset sanitize -j 2 -L '^(quick|window)$$'
	ctest --preset sanitize -j 2 -L '^slow$$' -R $(sanitized_slow)
	cmake --preset tsan -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset tsan --target pi_fast_tests pi_split_tests cli_bench_tests worker_threads_tests
	ctest --preset tsan -j 2 -L '^(quick|slow)$$' -R '^(Paths/|Fast|SplitSeries\.|ParallelProduct|TaskPool|Threads/ParallelDivision|BenchMode|StressMode|BenchBinary|WorkerThreads|RowPipeline|RowScheduler)'
	scripts/fuzz 60
	cmake --preset windows -DNOBELUNE_BUILD_TESTS=ON
	cmake --build --preset windows
	ctest --preset windows -j 2 -L '^windows$$'

format:
	@scripts/install-deps check
	clang-format -i $(sources)

# Fails on a C++ source that clang-format would change; make format mends it.
format-check:
	@clang-format --dry-run --Werror $(sources) || \
	  { echo "Sources above are not formatted: run make format."; exit 1; }

# The packages date their files SOURCE_DATE_EPOCH, or when it is not set the
# last commit (packaging/source_date_epoch.cmake), so one commit always gives
# the same bytes. dist/SHA256SUMS lists every file in dist/ for sha256sum -c.
write_sha256sums = cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.partial' -printf '%P\n' \
	| LC_ALL=C sort | xargs -r -d '\n' sha256sum -- >SHA256SUMS.partial && mv SHA256SUMS.partial SHA256SUMS

windows:
	@scripts/install-deps windows
	cmake --preset windows -DNOBELUNE_BUILD_TESTS=OFF
	cmake --build --preset windows --target windows-zip
	$(write_sha256sums)

bench:
	@scripts/install-deps bench
	cmake --preset release -DNOBELUNE_BUILD_TESTS=OFF
	cmake --build --preset release --target nobelune-bench
	build/release/bench/nobelune-bench

package: windows
	@scripts/install-deps package
	cmake --preset package -DNOBELUNE_BUILD_TESTS=OFF
	cmake --build --preset package
	rm -rf build/package/packages
	cpack --preset package
	mkdir -p dist
	cp build/package/packages/nobelune_*_amd64.deb dist/
	$(write_sha256sums)
	@ls -l dist

clean:
	rm -rf build dist
