# Front door: make run, make test, make bench, make install. CMake does the building in build/.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
BENCHDIR := build-bench
CLANGDIR := build-clang
PREFIX ?= /usr/local

.PHONY: all deps build run test test-clang test-normal test-asan bench install clean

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

# The core, the tools and their tests with clang as well, warnings as errors (the window and
# the Python module are left out: they add time and nothing clang would judge differently).
test-clang:
	@bash scripts/install-deps clang
	@cmake -S . -B $(CLANGDIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror \
	  -DGRASPSIM_GUI=OFF -DGRASPSIM_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(CLANGDIR) -j $(JOBS)
	@cd $(CLANGDIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCHDIR) -DCMAKE_BUILD_TYPE=Release -DGRASPSIM_BENCH=ON -DGRASPSIM_GUI=OFF >/dev/null
	@cmake --build $(BENCHDIR) -j $(JOBS) --target graspsim-bench
	@./$(BENCHDIR)/graspsim-bench

# Everything goes below PREFIX: programs, core library and headers, CMake and
# pkg-config files, the Python package where the Python of PREFIX looks for it.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHDIR) $(CLANGDIR)
