# Quick start: `make run` starts the program, `make test` runs every test.
# Both install what is missing, configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-sanitize format clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite built with the address and undefined-behaviour checkers, in a build folder of
# its own (slow: not part of `make test`). Build-time tools run checked too.
SANITIZE_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/sanitizer-leaks.supp:print_suppressions=0

test-sanitize: deps
	@test -f $(SANITIZE_BUILD)/build.ninja || \
		cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DVH_SANITIZE=ON -DVH_BUILD_BENCH=OFF
	$(SANITIZER_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1200

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
