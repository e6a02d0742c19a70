# Two commands for a newcomer: `make demo` and `make test`. Both install the Debian packages
# that are missing, configure and build first. `make demo` installs only what the command-line
# program and the simulated adapter need and builds only those two, in build/demo (the `demo`
# preset: no window, no tests, no FTDI driver). `make test` runs the suite in the dev build,
# checks the Debian package made from it, runs the suite again under AddressSanitizer and
# UBSan, then the Windows tree's suite under wine64 (`make windows-test`), then each fuzz target
# briefly; `make fuzz` runs each fuzz target for FUZZ_SECONDS.
# `make test` also runs clang-tidy (`make tidy`) over the sources changed since main.
# `make install PREFIX=...` and `make package` build the release preset, without tests.
# `make windows-build` cross-builds the Windows tree (build/windows, the `windows` preset: mingw-w64,
# x86-64, static); `make windows-test` runs its suite under wine64 against the Linux build's
# tapsmith-cli and tapsmith-sim-server; `make windows-package` is the zip of the Windows download.
PRESET   ?= dev
BUILD    := build/$(PRESET)
# What `make demo` needs; everything else builds on top of it.
DEMO_PACKAGES := cmake ninja-build g++ libsimpleini-dev
PACKAGES := $(DEMO_PACKAGES) pkg-config libgtest-dev libgmock-dev libbenchmark-dev libftdi1-dev \
            qt6-base-dev openocd dpkg-dev file gtkwave \
            libusb-1.0-0-dev libhidapi-dev clang-format-14 clang-tidy-14
# The Windows build: the cross compiler, wine64 to run the tests, the sources of GoogleTest and
# the header of SimpleIni that it builds for itself.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
                    libgtest-dev libgmock-dev libsimpleini-dev
# Debian puts wine64 and wineserver in /usr/lib/wine unless the `wine` wrapper package is there.
WINE64     := $(shell command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64)
WINESERVER := $(shell command -v wineserver 2>/dev/null || echo /usr/lib/wine/wineserver)
WINE_PREFIX := $(CURDIR)/build/windows/wineprefix
# The wine server kept running, and wine's own services started by a program whose output goes
# nowhere: the first program of a fresh server starts them, and they would hold its output pipe
# (the tests') open long after it ended. A server already running for the prefix (it is the
# build tree's own) is ended first: only a fresh one can be made persistent.
WINE_START := (WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -k 2>/dev/null; WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -w) && \
              WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -p && \
              WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all $(WINE64) wineboot </dev/null >/dev/null 2>&1
WINE_STOP  := WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -k
# libFuzzer: only the fuzz build needs them.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
# The short run of each fuzz target in `make test`.
FUZZ_TEST_SECONDS ?= 10
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PREFIX   ?= /usr/local

.PHONY: all deps demo-deps fuzz-deps configure build test tidy format test-asan fuzz-build fuzz demo install package bench clean \
        windows-deps windows-prefix windows-build windows-test windows-package

all: build

# $(call install_missing,<packages>)
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

demo-deps:
	$(call install_missing,$(DEMO_PACKAGES))

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES))

windows-deps:
	$(call install_missing,$(WINDOWS_PACKAGES))

# The wine prefix of the build tree, made once before anything runs in it (the build runs the
# test executables to list their tests). The wine server is kept running for the build and the
# tests (else each program waits seconds for a fresh one) and ended after them.
windows-prefix: windows-deps
	@mkdir -p build/windows
	@[ -f $(WINE_PREFIX)/system.reg ] || WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all $(WINE64) wineboot -i </dev/null >/dev/null 2>&1

windows-build: windows-prefix
	@[ -f build/windows/build.ninja ] || cmake --preset windows
	@$(WINE_START)
	@cmake --build --preset windows; status=$$?; $(WINE_STOP); exit $$status

# The Windows download: the zip the Windows tree makes (build/windows/tapsmith-VERSION-windows-x86_64.zip).
windows-package: windows-build
	@ls build/windows/tapsmith-*-windows-x86_64.zip

# The suite of the Windows tree under wine64; the Linux tapsmith-cli and tapsmith-sim-server of
# the dev tree are what the Windows programs are compared with and played against.
windows-test: windows-build configure
	@cmake --build --preset dev --target tapsmith_cli tapsmith_sim_server tapsmith_sim_adapter tapsmith_sim_adapter2 \
	  tapsmith_network_driver
	@$(WINE_START)
	@ctest --preset windows; status=$$?; $(WINE_STOP); exit $$status

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)
	@tools/tidy.sh --build $(BUILD)
	@packaging/check_package.sh $(BUILD)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory windows-test
	@$(MAKE) --no-print-directory fuzz-build
	@fuzz/run_fuzzers.sh $(FUZZ_TEST_SECONDS) build/fuzz

# clang-tidy over the sources changed since main (all of src/ and drivers/ on main itself).
tidy: build
	@tools/tidy.sh --build $(BUILD)

# Lays out every C and C++ source as .clang-format says.
format: deps
	@tools/format.sh

test-asan: deps
	@[ -f build/asan/build.ninja ] || cmake --preset asan
	@cmake --build --preset asan
	@ctest --preset asan

fuzz-build: fuzz-deps
	@[ -f build/fuzz/build.ninja ] || cmake --preset fuzz
	@cmake --build --preset fuzz

fuzz: fuzz-build
	@fuzz/run_fuzzers.sh $(FUZZ_SECONDS) build/fuzz

demo: demo-deps
	@[ -f build/demo/build.ninja ] || cmake --preset demo
	@cmake --build --preset demo
	@cd examples && TAPSMITH_SIM= ../build/demo/bin/tapsmith-cli --settings /dev/null demo.svf; \
	  status=$$?; echo "tapsmith-cli exit status: $$status"; exit $$status

install:
	@$(MAKE) --no-print-directory PRESET=release build
	@cmake --install build/release --prefix $(PREFIX)

package:
	@$(MAKE) --no-print-directory PRESET=release build
	@cpack --config build/release/CPackConfig.cmake
	@echo "The package: $$(ls build/release/package/tapsmith_*.deb)"

bench:
	@command -v /usr/bin/time >/dev/null || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q time
	@$(MAKE) --no-print-directory PRESET=release build
	@bench/syntax_check.py --cli build/release/bin/tapsmith-cli
	@bench/compare.sh --build build/release

clean:
	rm -rf build
