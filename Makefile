# Set-up and everyday commands. `make demo` and `make test` install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PACKAGES := build-essential cmake ninja-build ccache pkg-config \
	qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins qt6-qpa-plugins \
	libqt6svgwidgets6 libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev \
	libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core fonts-liberation2 \
	xvfb xauth
# xdotool: the end-to-end test finds the program's window by its title.
PACKAGES += xdotool
# The test executables link with lld: several times faster than the default linker on them.
PACKAGES += lld
# openssl: the update tests make the certificate of their local HTTPS server.
PACKAGES += openssl
# The condensed, oblique and italic DejaVu faces: the text panels' tests choose among a family's faces.
PACKAGES += fonts-dejavu-extra
# ffprobe: the media tests' independent reader of media files.
PACKAGES += ffmpeg
# node and npm: the MCP client test. A Node.js that bundles its own npm (and conflicts with Debian's) is kept.
PACKAGES += nodejs
ifeq ($(shell command -v npm),)
PACKAGES += npm
endif

# The OpenCV anchors of the effect benchmarks.
BENCH_PACKAGES := libopencv-imgproc-dev

# The fuzz target's compiler and its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Seconds the fuzzer runs; `make fuzz FUZZ_TIME=600` for a longer session.
FUZZ_TIME ?= 60

.PHONY: deps fuzz-deps bench-deps build test demo bench sanitize fuzz clean gallery run

# Installs the Debian packages of $(1) that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
		$$SUDO apt-get update && \
		DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

fuzz-deps:
	$(call install_missing,$(FUZZ_PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Renders the example title to $(BUILD_DIR)/demo/title.mp4: progress on standard error, the result line on standard output.
demo: build
	./$(BUILD_DIR)/bin/frayline-cli render examples/title.qvfray -o $(BUILD_DIR)/demo/title.mp4

bench-deps:
	$(call install_missing,$(BENCH_PACKAGES))

bench: deps bench-deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAYLINE_TESTS=OFF -DFRAYLINE_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b || exit 1; done
	@echo "== bench/render_pipeline.py"; python3 bench/render_pipeline.py --cli build-bench/bin/frayline-cli --cores all,2,1

# The windowed program on the example project, with its settings in $(BUILD_DIR)/run-settings so the user's stay
# untouched. Without a display: xvfb-run -a make run
run: build
	FRAYLINE_SETTINGS_DIR=$(BUILD_DIR)/run-settings ./$(BUILD_DIR)/bin/QuorvaneFrayline examples/title.qvfray

# The widget gallery's sheets in each theme under a virtual X server, checked, into
# $(BUILD_DIR)/test-artefacts/gallery-*.png.
gallery: build
	cmake -DGALLERY=$(BUILD_DIR)/bin/widget_gallery -DOUTPUT_DIR=$(BUILD_DIR)/test-artefacts \
		-P tests/ui/gallery/gallery_shots.cmake
	@ls $(BUILD_DIR)/test-artefacts/gallery-*.png

sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAYLINE_SANITIZE=ON -DFRAYLINE_PCH=OFF
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The test suites (CTest labels) that `make tsan` runs under ThreadSanitizer.
TSAN_SUITES ?= core_tests model_tests render_tests expression_tests effects_tests media_tests services_tests headless_tests
# Tests that bound the time of a large piece of work, which the sanitizer's slowdown can break on a busy machine
# (GoogleTest patterns, colon-separated: CTest runs a process per suite and the suite leaves these cases out).
TSAN_SKIP ?= *.TooManyShapesAreCutOffWithOneMessage:*.NestedRepeatersStopAtTheItemBudget
tsan_empty :=
tsan_space := $(tsan_empty) $(tsan_empty)

# Not part of `make test`: builds the suites of $(TSAN_SUITES) with ThreadSanitizer and runs them; Qt itself is not
# instrumented, so races inside it are suppressed by tests/tsan.supp. The sanitizer slows our code several times over,
# so a test that misses a time bound on a busy machine runs once more; every race report goes to build-tsan/races and
# fails the target, whichever run it came from. Tests start ffprobe by fork and exec, which the sanitizer would
# otherwise refuse in a process that has threads.
.PHONY: tsan
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAYLINE_TSAN=ON -DFRAYLINE_PCH=OFF
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_SUITES) frayline-cli
	rm -rf build-tsan/races && mkdir -p build-tsan/races
	cd build-tsan && FRAYLINE_TEST_SKIP='$(TSAN_SKIP)' TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 \
		log_path=$(CURDIR)/build-tsan/races/report" ctest --output-on-failure -j $(JOBS) --repeat until-pass:2 \
		-L '^($(subst $(tsan_space),|,$(strip $(TSAN_SUITES))))$$'
	@if ls build-tsan/races/report.* > /dev/null 2>&1; then cat build-tsan/races/report.*; exit 1; fi

# Not part of `make test`: builds the harness with clang and runs it for $(FUZZ_TIME) seconds. New inputs collect in
# build-fuzz/corpus, so the seeds in fuzz/corpus stay as committed; crashes land in build-fuzz/.
# The SVG path-data and expression harnesses follow the same way, each for $(FUZZ_TIME) seconds with its own corpus.
# The script engine keeps its own heap, which leak checking would misread; an expression input that runs longer than
# 30 s is a hang, since every evaluation ends at the time limit.
fuzz: deps fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAYLINE_FUZZ=ON \
		-DFRAYLINE_TESTS=OFF
	cmake --build build-fuzz --target project_reader_fuzz svg_path_data_fuzz expression_fuzz -j $(JOBS)
	mkdir -p build-fuzz/corpus build-fuzz/corpus_svg_path build-fuzz/corpus_expression
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ./build-fuzz/bin/project_reader_fuzz -max_total_time=$(FUZZ_TIME) \
		-artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
	ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
		./build-fuzz/bin/svg_path_data_fuzz -max_total_time=$(FUZZ_TIME) \
		-artifact_prefix=build-fuzz/svg_path_data- build-fuzz/corpus_svg_path fuzz/corpus_svg_path
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ./build-fuzz/bin/expression_fuzz -max_total_time=$(FUZZ_TIME) -timeout=30 \
		-artifact_prefix=build-fuzz/expression- build-fuzz/corpus_expression fuzz/corpus_expression

clean:
	rm -rf $(BUILD_DIR) build-bench build-sanitize build-tsan build-fuzz
