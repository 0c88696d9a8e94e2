# Quick start: `make demo` and `make test`. Every target installs what is missing first.
JOBS ?= $(shell nproc)
WINE_PREFIX := $(CURDIR)/build/wineprefix
WINE := env WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine

.PHONY: all deps build posix aarch64 win64 win32 test test-posix test-win64 test-gui test-sanitize test-threads test-fuzz fuzz demo bench clean install

all: build

deps:
	@bash scripts/deps.sh

build: posix aarch64 win64 win32

# The POSIX module is linked statically against musl (QUZ_STATIC_MODULE=ON fails without musl-dev); quz and the
# tests are programs of this system. The tests run the aarch64 module's corpus rows under qemu.
AARCH64_MODULE := $(CURDIR)/build/linux-aarch64/quzsfx
posix: deps
	@cmake -S . -B build/posix -DCMAKE_BUILD_TYPE=Release -DQUZ_TESTS=ON -DQUZ_STATIC_MODULE=ON \
	  -DQUZ_AARCH64_MODULE=$(AARCH64_MODULE) >/dev/null
	@cmake --build build/posix -j $(JOBS)

# The aarch64 module, cross-compiled and linked statically against musl-dev:arm64.
aarch64: deps
	@cmake -S . -B build/linux-aarch64 -DCMAKE_BUILD_TYPE=Release -DQUZ_TESTS=OFF -DQUZ_STATIC_MODULE=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake >/dev/null
	@cmake --build build/linux-aarch64 -j $(JOBS) --target quzsfx

win64: deps
	@cmake -S . -B build/win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
	@cmake --build build/win64 -j $(JOBS)

win32: deps
	@cmake -S . -B build/win32 -DCMAKE_BUILD_TYPE=Release -DQUZ_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
	@cmake --build build/win32 -j $(JOBS)

test: build test-posix test-sanitize test-threads test-fuzz test-win64 test-gui
	@bash scripts/check-layers.sh
	@bash scripts/check-modules.sh build/posix/quzsfx build/linux-aarch64/quzsfx build/win64/quzsfx.exe build/win32/quzsfx.exe
	@bash scripts/check-deps.sh

test-posix: posix aarch64
	@cd build/posix && ctest --output-on-failure -j $(JOBS)

# The unit tests again with the address and undefined-behaviour sanitizers: damaged input must never reach
# outside a buffer.
test-sanitize: deps
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUZ_PROGRAMS=OFF -DQUZ_LONG_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined" >/dev/null
	@cmake --build build/sanitize -j $(JOBS)
	@cd build/sanitize && ctest --output-on-failure -j $(JOBS)

# The packer's thread tests again under the thread sanitizer, at a fast level (buckets) and the best (trees, PPM
# candidates): the worker threads and the writer share nothing unguarded. Only the packer's test program is built.
test-threads: deps
	@cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DQUZ_PROGRAMS=OFF -DQUZ_LONG_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=thread" >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target unit_pack
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ./unit_pack --gtest_filter='*PackThreadsStreams*Level2:*PackThreadsStreams*Level5'

# The fuzz targets, each for FUZZ_TIME seconds (make fuzz FUZZ_TIME=3600); the corpus they grow stays in
# build/fuzz/corpus. make test runs them for a short smoke time.
FUZZ_TIME ?= 60
fuzz:
	@bash scripts/deps.sh fuzz
	@JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZ_TIME)

test-fuzz:
	@bash scripts/deps.sh fuzz
	@JOBS=$(JOBS) bash scripts/fuzz.sh 5

# The installer-resource test writes installers with the POSIX quz and quz.exe from both Windows modules, reads
# them back with build/posix/read_resources and signs them.
test-win64: win64 win32 posix
	@bash scripts/wine-tests.sh build/win64
	@bash scripts/wine-e2e.sh build/win64/quz.exe build/win64/quzsfx.exe
	@bash scripts/wine-script-e2e.sh build/win64/quz.exe build/win64/quzsfx.exe
	@bash scripts/wine-installer-resources.sh build/posix/quz build/posix/read_resources build/win64/quz.exe \
	  build/win64/quzsfx.exe build/win32/quzsfx.exe build/posix/quzsfx

# The Windows module's dialogs driven under wine on a virtual display; screenshots land in build/gui-shots.
test-gui: win64 posix
	@bash scripts/gui-tests.sh build/win64 build/posix

# The demo needs only the native compiler: no test framework, no cross compilers, no wine, no musl (its module
# is the static one where musl-dev is installed, else one linked to this system's C library).
demo:
	@bash scripts/deps.sh demo
	@cmake -S . -B build/posix -DCMAKE_BUILD_TYPE=Release -DQUZ_TESTS=OFF -DQUZ_STATIC_MODULE=AUTO >/dev/null
	@cmake --build build/posix -j $(JOBS) --target quzsfx quz >/dev/null
	@bash scripts/demo.sh

bench: deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUZ_BENCH=ON -DQUZ_TESTS=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# `make install PREFIX=/usr/local` (and DESTDIR for staging): quz in bin, the four modules in lib/quz (where quz
# looks for them, named by target: quzsfx-linux-x86_64, quzsfx-linux-aarch64, quzsfx-windows-x86.exe,
# quzsfx-windows-x86_64.exe), and the man pages.
PREFIX ?= /usr/local
LIBQUZ = $(DESTDIR)$(PREFIX)/lib/quz
install: deps aarch64
	@cmake -S . -B build/posix -DCMAKE_BUILD_TYPE=Release -DQUZ_STATIC_MODULE=ON >/dev/null
	@cmake --build build/posix -j $(JOBS) --target quzsfx quz >/dev/null
	@cmake -S . -B build/win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
	@cmake --build build/win64 -j $(JOBS) --target quzsfx >/dev/null
	@cmake -S . -B build/win32 -DCMAKE_BUILD_TYPE=Release -DQUZ_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
	@cmake --build build/win32 -j $(JOBS) --target quzsfx >/dev/null
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(LIBQUZ)" "$(DESTDIR)$(PREFIX)/share/man/man1" \
	  "$(DESTDIR)$(PREFIX)/share/man/man5"
	install -m 755 build/posix/quz "$(DESTDIR)$(PREFIX)/bin/quz"
	install -m 755 build/posix/quzsfx "$(LIBQUZ)/quzsfx-linux-$(shell uname -m)"
	install -m 755 build/linux-aarch64/quzsfx "$(LIBQUZ)/quzsfx-linux-aarch64"
	install -m 755 build/win32/quzsfx.exe "$(LIBQUZ)/quzsfx-windows-x86.exe"
	install -m 755 build/win64/quzsfx.exe "$(LIBQUZ)/quzsfx-windows-x86_64.exe"
	install -m 644 docs/quz.1 docs/quzsfx.1 "$(DESTDIR)$(PREFIX)/share/man/man1/"
	install -m 644 docs/quzsfx-script.5 "$(DESTDIR)$(PREFIX)/share/man/man5/"

clean:
	rm -rf build
