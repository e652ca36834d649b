# Thin wrapper over the CMake presets: `make run` builds and starts the console,
# `make test` builds and runs every test.
.PHONY: all build run test asan-test clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default

run: build
	./build/reldb

test: build
	ctest --preset default

asan-test:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

clean:
	rm -rf build build-asan build-clang
