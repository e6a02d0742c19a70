# Two commands for a newcomer: `make demo` and `make test`. Both install the
# Debian packages that are missing, configure and build first.
PRESET   ?= dev
BUILD    := build/$(PRESET)
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsimpleini-dev libbenchmark-dev \
            qt6-base-dev openocd
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

demo: build
	@cd examples && TAPSMITH_SIM= ../$(BUILD)/bin/tapsmith-cli --settings /dev/null demo.svf; \
	  status=$$?; echo "tapsmith-cli exit status: $$status"; exit $$status

bench:
	@command -v /usr/bin/time >/dev/null || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q time
	@$(MAKE) --no-print-directory PRESET=release build
	@bench/syntax_check.py --cli build/release/bin/tapsmith-cli
	@bench/compare.sh --build build/release

clean:
	rm -rf build
