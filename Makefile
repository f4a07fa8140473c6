# The two set-up commands: `make run` starts the program, `make test` runs
# every test. Both install the packages they miss first: `make run` only
# what building and running need, `make test` the test tools as well.
#
# The build's settings live in CMakePresets.json (and are declared in
# CMakeLists.txt); each target here configures from one preset.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Empty: the preset's build type.
BUILD_TYPE ?=
# The presets of the build and of the sanitized build: CI picks `ci` and
# `ci-sanitize`, whose one difference is that warnings are errors.
PRESET ?= default
SANITIZE_PRESET ?= sanitize
# The browser build is a project of its own, without presets: its warnings
# are errors where the preset's are.
WEB_WERROR := $(if $(filter ci,$(PRESET)),ON,OFF)
# So is the Windows build (cross-built with a toolchain file of its own).
WINDOWS_WERROR := $(WEB_WERROR)

# Every path goes to the shell quoted, so that a checkout whose path holds a
# blank builds as any other: $(call q,VALUE) is
# VALUE as one shell word, and $(call path,NAME) NAME as an absolute path
# (NAME itself when it is one) without splitting it at its blanks, as
# $(abspath) would.
q = '$(subst ','\'',$(1))'
path = $(if $(filter /%,$(1)),$(1),$(CURDIR)/$(1))

# cmake --preset NAME -B DIR, with the settings given on the command line.
configure_with = cmake --preset $(1) -B $(call q,$(2)) \
  $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) $(3) $(CMAKE_EXTRA) >/dev/null
# The program alone, for running and installing: no test package needed.
PROGRAM_ONLY := -DBRINTLE_TESTS=OFF -DBRINTLE_BENCH=OFF -DBRINTLE_FUZZ=OFF
EVERYTHING := -DBRINTLE_TESTS=ON -DBRINTLE_BENCH=ON -DBRINTLE_FUZZ=ON

.PHONY: all deps deps-run deps-package deps-windows configure build run test bench install package \
  package-check reproducible sanitize clean web serve-web windows screenshot

all: build

deps:
	@sh tools/install-deps.sh test

deps-run:
	@sh tools/install-deps.sh run

deps-package:
	@sh tools/install-deps.sh package

deps-windows:
	@sh tools/install-deps.sh windows

configure: deps
	@$(call configure_with,$(PRESET),$(BUILD),$(EVERYTHING) $(WEB_TESTS) $(WINDOWS_TESTS))

build: configure
	@cmake --build $(call q,$(BUILD)) -j $(JOBS)

# `make run` keeps the statement files where the installed program keeps
# them, never in the checkout, where `git add` would take them. RUN_ARGS go
# to the program as they are, e.g. RUN_ARGS=--terminal; a --data-dir among
# them names the folder instead.
RUN_ARGS ?=
RUN_DATA = $(if $(filter --data-dir --data-dir=%,$(RUN_ARGS)),,--user-data)
run: deps-run
	@$(call configure_with,$(PRESET),$(BUILD),$(PROGRAM_ONLY))
	@cmake --build $(call q,$(BUILD)) -j $(JOBS) --target brintle
	@[ -z "$(RUN_DATA)" ] || echo "make run: the statements are kept where the installed" \
	  "program keeps them (--user-data: \$$XDG_DATA_HOME/brintle, by default" \
	  "~/.local/share/brintle), not in this folder" >&2
	@$(call q,$(call path,$(BUILD))/brintle) $(RUN_DATA) $(RUN_ARGS)

# TEST_ARGS go to ctest as they are, e.g. TEST_ARGS='-R e2e'.
TEST_ARGS ?=
test: build web windows
	@cd $(call q,$(BUILD)) && ctest --output-on-failure -j $(JOBS) $(TEST_ARGS)

bench: build
	@for b in $(call q,$(BUILD))/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

install: deps-run
	@$(call configure_with,$(PRESET),$(BUILD),$(PROGRAM_ONLY))
	@cmake --build $(call q,$(BUILD)) -j $(JOBS) --target brintle
	@cmake --install $(call q,$(BUILD))

# The Debian package: a release build of the program alone (the `package`
# preset) with Debian's compiler and linker flags, all hardening on, made
# into build-package/brintle_VERSION-REVISION_ARCH.deb by CPack.
# `make package-check` installs it in a fresh Debian root and tries it.
# dpkg-buildflags' own -ffile-prefix-map, which names the checkout `.` in
# what the compiler writes, is left out for a checkout whose path holds a
# blank (its flags are one string split at blanks): the package preset
# passes that map to the compiler itself, as one argument, for every path,
# so the program's build ID, taken before stripping, is the same anywhere.
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS='hardening=+all reproducible=-fixfilepath' \
  dpkg-buildflags --get

# The package, the browser edition and the Windows edition are built
# reproducibly: the same source gives the same bytes. Every date in them is SOURCE_DATE_EPOCH, by
# default the time of data/debian/changelog's latest entry (a caller's own
# SOURCE_DATE_EPOCH wins); and cpack runs under umask 022, as CPack gives
# the package's ar members the modes of its files on disk.
# `make reproducible` builds them twice and compares.
BUILD_DATE := $(or $(SOURCE_DATE_EPOCH),$(shell dpkg-parsechangelog -l data/debian/changelog \
  -STimestamp 2>/dev/null))
# (Empty before dpkg-dev is installed, and then not exported at all: the
# compilers refuse an empty SOURCE_DATE_EPOCH. The package's dates come from
# CMake, which reads the changelog itself once dpkg-dev is there.)
ifneq ($(BUILD_DATE),)
package web windows: export SOURCE_DATE_EPOCH := $(BUILD_DATE)
endif

package: deps-package
	@$(call configure_with,package,$(PACKAGE_BUILD),\
	  -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)")
	@cmake --build $(call q,$(PACKAGE_BUILD)) -j $(JOBS)
	@cd $(call q,$(PACKAGE_BUILD)) && umask 022 && cpack >/dev/null && ls "$$PWD"/brintle_*.deb

package-check: package
	@sh tools/check-package.sh $(call q,$(PACKAGE_BUILD))/brintle_*.deb

# Two clones of the committed source in two folders (the second's path with
# blanks), each built at its own time with `make package web windows`,
# compared byte for byte (about four minutes with JOBS=8;
# tools/check-reproducible.sh tells what it varies).
reproducible: deps
	@JOBS=$(JOBS) sh tools/check-reproducible.sh

# The whole test suite under the address and undefined-behaviour sanitizers
# (the `sanitize` preset, or SANITIZE_PRESET).
sanitize: deps
	@$(call configure_with,$(SANITIZE_PRESET),$(SANITIZE_BUILD))
	@cmake --build $(call q,$(SANITIZE_BUILD)) -j $(JOBS)
	@cd $(call q,$(SANITIZE_BUILD)) && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(foreach d,$(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD) \
	  $(WEB_SITE) $(WINDOWS_BUILD),$(call q,$(d)))

# The browser edition: emscripten builds it in $(WEB_BUILD) from its own
# project (web/), and the static folder to serve is $(WEB_SITE); `make test`
# tests it there in headless Chromium. Debian's emscripten runs its tools
# with node, which finds their modules in /usr/share/nodejs only when told.
WEB_BUILD ?= build-emscripten
WEB_SITE ?= build-web
WEB_PORT ?= 8018
WEB_NODE_PATH := $(if $(NODE_PATH),$(NODE_PATH):,)/usr/share/nodejs
WEB_TESTS = -DBRINTLE_WEB_TESTS=ON -DBRINTLE_WEB_SITE=$(call q,$(call path,$(WEB_SITE)))

web: deps
	@NODE_PATH=$(call q,$(WEB_NODE_PATH)) emcmake cmake -S web -B $(call q,$(WEB_BUILD)) \
	  -DCMAKE_BUILD_TYPE=Release -DBRINTLE_WEB_OUTPUT=$(call q,$(call path,$(WEB_SITE))) \
	  -DBRINTLE_WERROR=$(WEB_WERROR) >/dev/null
	@NODE_PATH=$(call q,$(WEB_NODE_PATH)) cmake --build $(call q,$(WEB_BUILD)) -j $(JOBS)

# The Windows edition: cross-built with Debian's mingw-w64 into
# $(WINDOWS_BUILD)/brintle.exe (the window's program) and brintle.com (the
# command prompt's way in to it), the zip
# $(WINDOWS_BUILD)/brintle-VERSION-windows-x86_64.zip and the installer
# brintle-VERSION-windows-x86_64.msi beside it (Debian's wixl), with SDL2
# built once from Debian's source into $(WINDOWS_BUILD)/sdl2, and its
# tests, which `make test` runs under wine. Built reproducibly, as the
# package is.
WINDOWS_TESTS = -DBRINTLE_WINDOWS_TESTS=ON \
  -DBRINTLE_WINDOWS_BUILD=$(call q,$(call path,$(WINDOWS_BUILD)))

windows: deps-windows
	@mkdir -p $(call q,$(WINDOWS_BUILD))
	@JOBS=$(JOBS) sh tools/build-sdl2-windows.sh $(call q,$(WINDOWS_BUILD))
	@cmake -S . -B $(call q,$(WINDOWS_BUILD)) \
	  -DCMAKE_TOOLCHAIN_FILE=$(call q,$(CURDIR)/cmake/WindowsToolchain.cmake) \
	  -DCMAKE_BUILD_TYPE=Release -DBRINTLE_WERROR=$(WINDOWS_WERROR) -DBRINTLE_TESTS=ON \
	  -DBRINTLE_BENCH=OFF -DBRINTLE_FUZZ=OFF $(CMAKE_EXTRA) >/dev/null
	@cmake --build $(call q,$(WINDOWS_BUILD)) -j $(JOBS)
	@ls $(call q,$(call path,$(WINDOWS_BUILD)))/brintle.exe \
	  $(call q,$(call path,$(WINDOWS_BUILD)))/brintle-*-windows-x86_64.zip \
	  $(call q,$(call path,$(WINDOWS_BUILD)))/brintle-*-windows-x86_64.msi

# The README's screenshot of the window, remade by the program that holds the
# window on a chosen picture (bench/window_shots) under a virtual X server.
SCREENSHOT ?= data/screenshots/window.png
screenshot: configure
	@cmake --build $(call q,$(BUILD)) -j $(JOBS) --target window_shots
	@sh tools/readme-screenshot.sh $(call q,$(BUILD)) $(call q,$(SCREENSHOT))

# Serves the edition on 127.0.0.1 (WEB_PORT=0: any free port).
serve-web: web
	@/usr/bin/python3 tools/serve-web.py $(call q,$(WEB_SITE)) $(WEB_PORT)

# Fuzzing with libFuzzer: clang builds the fuzz targets with the address and
# undefined-behaviour sanitizers (the `fuzz` preset), and each runs
# FUZZ_SECONDS (60 s each), or FUZZ_RUNS executions when that is set (the
# long run, outside CI).
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_TARGETS ?= engine values codepage store command_line import terminal_input
FUZZ_CXX ?= $(shell command -v clang++ || command -v clang++-14)

.PHONY: fuzz soak

fuzz: deps
	@test -n "$(FUZZ_CXX)" || { echo "fuzz needs clang++ (apt-get install clang)"; exit 1; }
	@$(call configure_with,fuzz,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=$(call q,$(FUZZ_CXX)))
	@cmake --build $(call q,$(FUZZ_BUILD)) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@FUZZ_RUNS=$(FUZZ_RUNS) sh fuzz/run.sh $(call q,$(FUZZ_BUILD)) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The long run: SOAK_LINES lines of English through the program in plain
# mode (20 000 take about 40 minutes); ctest runs a short form of it.
SOAK_LINES ?= 20000

soak: configure
	@cmake --build $(call q,$(BUILD)) -j $(JOBS) --target brintle soak_tests
	@BRINTLE_SOAK_LINES=$(SOAK_LINES) $(call q,$(call path,$(BUILD))/tests/soak_tests)
