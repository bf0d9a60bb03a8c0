# Front door: make run, make test, make bench. CMake does the building in build/.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
BENCHDIR := build-bench

.PHONY: all deps build run test test-normal test-asan bench clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the program (and, without a display, the helper of the screenshot).
run:
	@bash scripts/run $(BUILD) $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(ASAN) -DGRASPSIM_SANITIZE=ON -DGRASPSIM_GUI=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCHDIR) -DCMAKE_BUILD_TYPE=Release -DGRASPSIM_BENCH=ON -DGRASPSIM_GUI=OFF >/dev/null
	@cmake --build $(BENCHDIR) -j $(JOBS) --target graspsim-bench
	@./$(BENCHDIR)/graspsim-bench

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHDIR)
