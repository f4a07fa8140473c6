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

sanitize:
	@$(MAKE) test BUILD=build-sanitize BUILD_TYPE=Debug \
	  CMAKE_EXTRA="-DBRINTLE_SANITIZE=address,undefined"

clean:
	@rm -rf $(BUILD) build-sanitize
