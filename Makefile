# Set-up, build and test on a Debian machine. `make run` and `make test` install what they need.
PACKAGES := g++ clang cmake ninja-build pkg-config libadplug-dev libsdl2-dev libpng-dev \
            libgtest-dev libbenchmark-dev adplay xvfb xauth xdotool imagemagick \
            console-setup-linux
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build run test sanitize-test bench format clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTITLESHOW_WERROR=ON
	cmake --build build -j $(JOBS)

run: build
	./build/titleshow

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The same tests under the address and undefined-behaviour sanitizers, built with clang++.
sanitize-test: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTITLESHOW_SANITIZE=ON \
	  -DTITLESHOW_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Performance against its bounds, side by side (Release build in build-bench; see README).
bench: deps
	bench/compare

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan
