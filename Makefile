# SPDX-License-Identifier: GPL-3.0-or-later
# Vorlen Text Editor: `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD_DIR   ?= build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR    := $(BUILD_DIR)/test
BENCH_DIR   := $(BUILD_DIR)/bench
JOBS        ?= $(shell nproc)

# What building and testing need; the editor itself needs only Qt 6 base at run time.
PACKAGES := g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libpcre2-dev
# The tests also run on a virtual X server (XFixes lets them read the cursor it
# shows), and format the manual page.
TEST_PACKAGES := xvfb xauth xdotool libxfixes-dev groff-base
# Fuzzing needs clang, with libFuzzer and the sanitizer runtimes, besides those.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Checking the desktop entry and the AppStream metadata.
METADATA_PACKAGES := desktop-file-utils appstream
# Packaging: dpkg-shlibdeps (dpkg-dev) finds the Qt libraries the binary needs; CPack uses
# file; lintian checks the package as Debian checks its own.
DEB_PACKAGES := dpkg-dev file lintian

.PHONY: all deps deps-test build run test test-debug bench clean check-display

all: build

# Installs only what is missing, and says what it installs.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then \
	  echo "deps: everything needed is installed."; \
	else \
	  echo "deps: installing$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVORLEN_BENCH=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vorlen vorlen_docs

# Checked first, so a machine without a display hears why before anything is built.
check-display:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Run it from a desktop session, or under a virtual X server:"; \
	  echo "  xvfb-run -s '-screen 0 1280x1024x24' make run"; \
	  exit 1; \
	fi

run: check-display build
	./$(RELEASE_DIR)/vorlen

# Every test: the suite as built for debugging, the same suite with address and
# undefined-behaviour checks, and a short run of each fuzz target.
test: validate-metadata test-debug test-asan fuzz-smoke

deps-test: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"

test-debug: deps-test
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The tests again, built with address and undefined-behaviour checks (g++'s own
# runtimes): any report, leaks included, fails the test that caused it.
# tests/sanitizers holds the few reports that come from system libraries.
ASAN_DIR      := $(BUILD_DIR)/asan
SANITIZE_SUPP := $(CURDIR)/tests/sanitizers

.PHONY: test-asan
test-asan: deps-test
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLEN_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=detect_leaks=1:print_stacktrace=1:suppressions=$(SANITIZE_SUPP)/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)

# The desktop entry and the AppStream metadata that the package installs, checked
# by the tools software centres and menus use.
DESKTOP_FILE  := resources/org.vorlen.Editor.desktop
METAINFO_FILE := resources/org.vorlen.Editor.metainfo.xml

.PHONY: validate-metadata deb
validate-metadata: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(METADATA_PACKAGES)"
	desktop-file-validate $(DESKTOP_FILE)
	appstreamcli validate --no-net $(METAINFO_FILE)

# A Debian package of the release build, left in this folder:
#   sudo apt-get install ./vorlen_*.deb
# lintian shows every tag down to the informational ones and fails the target on
# an error. The tags that remain, and why, are listed in the README.
deb: build validate-metadata
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"
	rm -f $(RELEASE_DIR)/vorlen_*.deb
	cd $(RELEASE_DIR) && cpack -G DEB
	lintian --fail-on error --display-info --display-experimental --pedantic $(RELEASE_DIR)/vorlen_*.deb
	cp $(RELEASE_DIR)/vorlen_*.deb .
	@ls -1 vorlen_*.deb

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/vorlen_bench

# libFuzzer targets (fuzz/), built by clang++ with address and undefined-behaviour
# checks. fuzz-smoke runs each for a few seconds over a throw-away copy of its seed
# corpus and fails on any crash; fuzz runs each for FUZZ_SECONDS, by hand, growing a
# corpus kept in $(FUZZ_DIR)/corpus. Crash inputs land in $(FUZZ_DIR)/crashes.
FUZZ_DIR           := $(BUILD_DIR)/fuzz
FUZZ_TARGETS       := matchword textfile styledata
FUZZ_SMOKE_SECONDS ?= 10
FUZZ_SMOKE_RUNS    ?= 2000000
FUZZ_SECONDS       ?= 600

.PHONY: deps-fuzz fuzz-build fuzz-smoke fuzz

deps-fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"

fuzz-build: deps-fuzz
	cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-smoke: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS) $(FUZZ_SMOKE_RUNS) copy $(FUZZ_TARGETS)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) -1 keep $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR)
