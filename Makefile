# Quick start: `make run` starts the program, `make test` runs every test, `make package` builds
# the Debian packages. All install what is missing, configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-sanitize fuzz package format clean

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

# Each fuzz target of fuzz/ run for FUZZ_SECONDS under libFuzzer with the address and
# undefined-behaviour checkers, in a clang build folder of its own holding only what the targets
# reach. The seed corpora in fuzz/corpus/ are read, never written: new inputs go to
# $(FUZZ_BUILD)/corpus/<target>/, and an input that fails is saved in $(FUZZ_BUILD)/findings/
# (make it a seed and mend the reader). Stops at the first target with a finding.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= profile_ini manifest tracker_bundle item_bundle json_reply picture
FUZZ_ENV = ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || \
		cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-14 \
		-DCMAKE_CXX_COMPILER=clang++-14 -DVH_FUZZ=ON -DVH_BUILD_TESTS=OFF -DVH_BUILD_BENCH=OFF \
		-DVH_COMPONENTS="platform;libs/effectmanager;libs/nama;services"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vh_fuzzers
	@for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target && \
		echo "fuzzing $$target for $(FUZZ_SECONDS) s" && \
		$(FUZZ_ENV) $(FUZZ_BUILD)/bin/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) \
			-rss_limit_mb=2560 -timeout=30 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ \
			$(FUZZ_BUILD)/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

# The Debian packages (the program; Ostrelid's library and its development files), built by
# dpkg-buildpackage from a copy of the tree in a folder of their own, so the tree stays clean and
# the .deb files land in $(PACKAGE_BUILD)/. debhelper gives every tool a home folder of its own,
# so ccache is told where its cache is. lintian must report no error and no warning.
PACKAGE_BUILD ?= build-deb
PACKAGE_SOURCE = $(PACKAGE_BUILD)/source

package: deps
	rm -rf $(PACKAGE_SOURCE) $(PACKAGE_BUILD)/*.deb $(PACKAGE_BUILD)/*.ddeb \
		$(PACKAGE_BUILD)/*.changes $(PACKAGE_BUILD)/*.buildinfo
	mkdir -p $(PACKAGE_SOURCE)
	@if [ -d .git ] || [ -f .git ]; then \
		git ls-files -z --cached --others --exclude-standard | \
			tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(PACKAGE_SOURCE); \
	else \
		tar --exclude-vcs --exclude=./build --exclude='./build-*' -cf - . | \
			tar -xf - -C $(PACKAGE_SOURCE); \
	fi
	cd $(PACKAGE_SOURCE) && \
		if command -v ccache >/dev/null && [ -z "$${CCACHE_DIR:-}" ]; then \
			export CCACHE_DIR="$$(ccache -k cache_dir)"; \
		fi && \
		dpkg-buildpackage -us -uc -b -j$(JOBS)
	lintian --fail-on error,warning $(PACKAGE_BUILD)/*.changes
	@ls -1 $(PACKAGE_BUILD)/*.deb

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
