# The user's interface: make demo, make test, make dist. Each target first makes sure its Debian packages are there.

JOBS ?= $(shell nproc)
DIST := dist
CMAKE_BUILD := cmake --build --preset

.PHONY: all dist demo test bench clean native asan win32 win64 packages-dist packages-test packages-bench fuzz fuzz-build

all: dist

packages-dist:
	@bash tools/packages.sh build cross

packages-test:
	@bash tools/packages.sh build cross wine test

packages-bench:
	@bash tools/packages.sh build bench

# One build tree per target; cmake --preset configures it the first time, later runs only build.
build/%/build.ninja:
	cmake --preset $* >/dev/null

native: build/native/build.ninja
	$(CMAKE_BUILD) native -j $(JOBS)
asan: build/asan/build.ninja
	$(CMAKE_BUILD) asan -j $(JOBS)
win32: build/win32/build.ninja
	$(CMAKE_BUILD) win32 -j $(JOBS)
win64: build/win64/build.ninja
	$(CMAKE_BUILD) win64 -j $(JOBS)
fuzz-build: build/fuzz/build.ninja
	$(CMAKE_BUILD) fuzz -j $(JOBS)

# Plug-ins (and tools) for every platform into dist/<platform>/.
dist: packages-dist
	@$(MAKE) --no-print-directory native win32 win64
	@rm -rf $(DIST)
	cmake --install build/native --prefix $(DIST)/linux-x86_64 >/dev/null
	cmake --install build/win32 --prefix $(DIST)/win32 >/dev/null
	cmake --install build/win64 --prefix $(DIST)/win64 >/dev/null
	@echo "Built into $(DIST)/:"
	@cd $(DIST) && find . -type f | sort | sed 's|^\./|    |'
	@echo "Plug-in DLL sizes (each at most 100 KiB; the recorder atsrecord.dll is a tool and not counted):"
	@cd $(DIST) && find . -name '*.dll' ! -name atsrecord.dll -printf '%P %s\n' | sort | \
		awk '{ printf "    %-28s %6.1f KiB%s\n", $$1, $$2 / 1024, ($$2 > 102400 ? "  OVER 100 KiB" : "") }'

# The release zip out/atsplugins-<version>.zip: dist/ for every platform, docs/, examples/, LICENSE and README.md
# (cmake/make_zip.cmake); it fails when a plug-in, a page or a tool is missing from the zip.
.PHONY: package
package: dist
	cmake -D TREE=build/native -D DIST=$(DIST) -D OUT=out -P cmake/make_zip.cmake

# One bundled drive per plug-in (examples/) through the stand-in host: traces, plots and a short summary in out/.
demo: dist
	$(DIST)/linux-x86_64/atshost demo --out out

# The whole suite, plain and under AddressSanitizer + UBSan. The sanitizer run comes last, so the last line is
# CTest's summary of it; either run failing fails the target.
test: packages-test
	@$(MAKE) --no-print-directory native asan win32 win64 fuzz-build
	ctest --preset native -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Every plug-in entry point timed against its floor and held to its target, the instructions per Elapse, and
# atshost's frame rate on a long drive (see docs/performance.md); fails when a target is missed. The output is kept
# in build/native/bench/bench.txt for bench/write_tables.sh.
bench: packages-bench
	@$(MAKE) --no-print-directory native
	@bash bench/run.sh build/native

# A long fuzz run of every plug-in (FUZZ_RUNS executions each, side by side) on a corpus kept in build/fuzz.
FUZZ_RUNS ?= 10000000
fuzz: packages-test
	@$(MAKE) --no-print-directory fuzz-build
	bash fuzz/run_long.sh build/fuzz $(FUZZ_RUNS)

# Mutation testing: each single-point change of tests/mutation/mutations.txt to the plug-ins and to the tools'
# checks, one at a time, on a copy of the checkout in build/mutate; lists the changes no native test caught and the
# kill rate of plug-ins and tools. Not part of `make test` (minutes).
.PHONY: mutate
mutate: packages-test
	bash tests/mutation/run.sh build/mutate $(JOBS)

clean:
	rm -rf build $(DIST) out
