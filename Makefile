# Set-up and everyday commands. `make run` and `make test` install what is
# missing, build, and then start the application or run every test.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAPSTEAD_WERROR=ON
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench sanitize fuzz format format-check clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Without a display (and without a Qt platform chosen by hand) the window
# cannot open: say so and stop instead of letting Qt abort.
run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "Built $(BUILD)/gmt-mapstead, but there is no display to show its window on."; \
	  echo "Run it from a desktop session (or set QT_QPA_PLATFORM, e.g. offscreen)."; \
	else \
	  $(BUILD)/gmt-mapstead; \
	fi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Reader, planner and layer timings, the window's operations, start-up, and
# the headless check and render against their floors.
bench: build
	$(BUILD)/bench/mapstead_bench
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen bench/mapstead_app_bench
	QT_QPA_PLATFORM=offscreen python3 bench/startup.py $(BUILD)
	python3 bench/headless.py $(BUILD)

# Every test again with the address and undefined-behaviour sanitizers.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja $(CMAKE_FLAGS) -DMAPSTEAD_SANITIZE=ON -DMAPSTEAD_BENCH=OFF
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The fuzz targets, built with clang, libFuzzer and the sanitizers, each run
# for FUZZ_SECONDS in turn (see scripts/run-fuzz). FUZZ_TARGETS picks some.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?=
fuzz:
	scripts/install-deps clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMAPSTEAD_FUZZ=ON -DMAPSTEAD_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# Fails, naming the lines, when a tracked source file strays from .clang-format.
format-check: deps
	git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
