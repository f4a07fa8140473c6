# The two set-up commands: `make run` starts the program, `make test` runs
# every test. Both install missing build packages first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= RelWithDebInfo
# Warnings are errors in CI.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif

.PHONY: all deps configure build run test bench install sanitize clean

all: build

deps:
	@sh tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBRINTLE_WERROR=$(WERROR) $(CMAKE_EXTRA) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/brintle

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

install: build
	@cmake --install $(BUILD)

# Address and undefined-behaviour sanitizers over the whole test suite, with
# the flags of the `sanitize` preset in CMakePresets.json. The vptr check is
# left out there: its runtime probes memory through a pipe, which fails in
# the test that uses up every file descriptor and then reports a false
# "invalid vptr".
sanitize: deps
	@cmake --preset sanitize -DBRINTLE_WERROR=$(WERROR) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD) build-sanitize

# Fuzzing with libFuzzer: clang builds the fuzz targets with the address and
# undefined-behaviour sanitizers, and each runs FUZZ_SECONDS (60 s each).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= engine values codepage store
FUZZ_CXX ?= $(shell command -v clang++ || command -v clang++-14)

.PHONY: fuzz soak

fuzz: deps
	@test -n "$(FUZZ_CXX)" || { echo "fuzz needs clang++ (apt-get install clang)"; exit 1; }
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
	  -DBRINTLE_LIBFUZZER=ON -DBRINTLE_TESTS=OFF -DBRINTLE_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The long run: SOAK_LINES lines of English through the program in plain
# mode (20 000 take about 40 minutes); ctest runs a short form of it.
SOAK_LINES ?= 20000

soak: configure
	@cmake --build $(BUILD) -j $(JOBS) --target brintle soak_tests
	@BRINTLE_SOAK_LINES=$(SOAK_LINES) ./$(BUILD)/tests/soak_tests
