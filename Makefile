# Thin wrapper over the CMake presets: `make run` builds and starts the console,
# `make test` builds and runs every test.
.PHONY: all build run test asan-test web web-test clean

# The builds below are make runs of their own: keep their "Entering
# directory" lines out of the output.
MAKEFLAGS += --no-print-directory

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default

# The console alone, without the tests (so without GoogleTest), in build/.
# The build's output shows only when it fails. make cannot end with the
# console's status (it ends with 0, or 2 and an error line after the
# console's last message), so the console's status is ignored and, with -s,
# not reported: `make run` ends quietly. Run build/reldb for the status.
ifeq ($(MAKECMDGOALS),run)
MAKEFLAGS += -s
endif
run:
	@cmake --preset console >/dev/null
	@cmake --build --preset console >build/console.log 2>&1 || { cat build/console.log; exit 1; }
	-@./build/reldb

# ctest through a filter that shows a progress line, each failure in full and
# ctest's summary (tests/brief-ctest.sh); `ctest --preset default` shows every test.
test: build
	@bash tests/brief-ctest.sh --preset default

asan-test:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	@bash tests/brief-ctest.sh --preset asan

# The WebAssembly module and the page, in build-web/ (needs emscripten; its
# JavaScript optimiser needs Debian's acorn from /usr/share/nodejs).
web: export NODE_PATH := /usr/share/nodejs
web:
	cd web && { [ -d node_modules ] || npm ci --no-audit --no-fund --silent; }
	emcmake cmake --preset web >/dev/null
	cmake --build --preset web

# Every end-to-end case and CSV import through the module in node, then the
# page in headless Chromium, both against the native build (make test first).
# The npm packages (web/package-lock.json) come with make web.
web-test: web
	cd web && node --test test/e2e.test.cjs test/csv.test.cjs test/views.test.cjs browser/page.test.cjs

clean:
	rm -rf build build-asan build-clang build-wasm build-web
