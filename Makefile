# Set-up, build and test on a Debian machine. `make run` and `make test` install what they need.
#
# What building and running the program needs; `make run` installs only these.
RUN_PACKAGES := g++ cmake ninja-build pkg-config libadplug-dev libsdl2-dev libpng-dev \
                console-setup-linux
# What the tests need on top: the sanitizer compiler, the test and benchmark libraries, the
# reference resampler the benchmarks measure ours against, the peer player, a virtual X server
# with its tools and a window manager, the checkers of the captures and of the desktop files, and
# strace (the order in which files reach the disk).
TEST_PACKAGES := clang clang-format libgtest-dev libbenchmark-dev libsoxr-dev adplay sox xvfb \
                 xauth xdotool x11-utils imagemagick ffmpeg desktop-file-utils appstream openbox \
                 strace
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFIGURE := cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTITLESHOW_WERROR=ON
# Options for the program under `make run`, for example make run ARGS="--scale 3".
ARGS ?=

.PHONY: program deps test-deps build run test sanitize-test bench format format-check clean web \
        web-deps web-test deb deb-deps deb-test reproducible-test cross-deps cross-test \
        deb-chroot-deps deb-chroot-test screenshots

# `make` alone builds the program: build/titleshow.
program: deps
	$(CONFIGURE)
	cmake --build build -j $(JOBS) --target titleshow

# Installs the packages of $(1) that are missing for this machine's architecture (a library
# installed for another architecture as well is not missing: tools/native-package).
define install
	@missing=$$(tools/native-package missing $(1)); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install,$(RUN_PACKAGES))

test-deps:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES))

run: program
	./build/titleshow $(ARGS)

# Everything: the program, the tools and the test programs.
build: test-deps
	$(CONFIGURE)
	cmake --build build -j $(JOBS)

# After CTest's summary, why each test it skipped was skipped (the window's tests run inside the
# Xvfb script, the page's in make web-test).
test: build
	@status=0; ctest --test-dir build --output-on-failure -j $(JOBS) \
	  --output-junit $(CURDIR)/build/Testing/make-test.xml || status=$$?; \
	  tests/skipped_reasons.sh build/Testing/make-test.xml; exit $$status

# The same tests under the address and undefined-behaviour sanitizers, built with clang++.
sanitize-test: test-deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTITLESHOW_SANITIZE=ON \
	  -DTITLESHOW_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Performance against its bounds, side by side (Release build in build-bench; see docs/).
bench: test-deps
	bench/compare

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Every file as clang-format would leave it: a dry run, any change an error.
format-check: test-deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# The show in a browser: build-web/titleshow.html, one file with everything inside, built with
# Debian's emscripten from Debian's sources of AdPlug, zlib and libpng (the versions
# installed for the native build). Emscripten's JavaScript tools need Debian's node modules.
WEB_PACKAGES := emscripten dpkg-dev libadplug-dev zlib1g libpng16-16 cmake ninja-build \
                console-setup-linux
WEB_ENV := NODE_PATH=/usr/share/nodejs
web-deps:
	$(call install,$(WEB_PACKAGES))
web: web-deps
	web/fetch-sources build-web/sources libadplug-dev zlib1g libpng16-16
	$(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTITLESHOW_WERROR=OFF
	$(WEB_ENV) cmake --build build-web -j $(JOBS) --target titleshow_html
	@ls -l build-web/titleshow.html

# The page in Debian's chromium, driven by playwright-core, and in Debian's firefox-esr, driven by
# puppeteer-core (the versions tests/web/package-lock.json pins), compared with this build's
# headless program. Firefox plays its sound through a PulseAudio the test starts with a null sink.
# Node and npm come from Debian when the machine has none.
web-test: web test-deps
	$(call install,chromium firefox-esr pulseaudio)
	@command -v node >/dev/null && command -v npm >/dev/null || \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq nodejs npm
	@cd tests/web && if [ ! -f node_modules/.installed ] || \
	    [ package-lock.json -nt node_modules/.installed ]; then \
	  npm ci --no-audit --no-fund && touch node_modules/.installed; fi
	$(CONFIGURE)
	cmake --build build -j $(JOBS) --target titleshow
	TITLESHOW_WEB_TEST=1 ctest --test-dir build -R '^web_page_in_' --output-on-failure

# The Debian package: build-deb/titleshow_VERSION-1_amd64.deb from debian/, with its source
# package, checked by lintian (tools/build-deb), built with $(JOBS) jobs. The packaging tools come
# from this list, the build's own packages from debian/control's Build-Depends.
DEB_PACKAGES := build-essential dpkg-dev debhelper devscripts fakeroot lintian autopkgtest
deb-deps:
	$(call install,$(DEB_PACKAGES))
	@dpkg-checkbuilddeps >/dev/null 2>&1 || { echo "Installing the build dependencies"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get build-dep -y -qq ./; }
deb: deb-deps
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" tools/build-deb build-deb

# The package as a user meets it: installed with apt-get, run, its manual page, menu entry and
# autopkgtest (with the null runner) checked, then removed, leaving nothing behind.
DEB_TEST_PACKAGES := man-db desktop-file-utils appstream
deb-test: deb
	$(call install,$(DEB_TEST_PACKAGES))
	tests/package/deb_install_test.sh build-deb

# Two builds of this commit in other folders, at other times, under another host name, time zone,
# locale and umask: the same .deb, and the same web page, byte for byte.
reproducible-test: deb-deps web-deps
	JOBS=$(JOBS) tests/package/reproducible.sh

# The same bytes on other architectures: the headless program cross-built for arm64, armhf and
# i386 against a sysroot of Debian's packages for each (fetched and unpacked under build-cross,
# never installed), run under qemu-user, every capture of a reference run compared with this
# machine's build (tools/cross-test).
CROSS_PACKAGES := g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu \
                  qemu-user-static file
cross-deps:
	$(call install,$(CROSS_PACKAGES))
cross-test: cross-deps program
	JOBS=$(JOBS) tools/cross-test build/titleshow build-cross

# The package as Debian's build servers build it: the source package of `make deb` built by an
# ordinary user in a fresh buildd chroot with only the Build-Depends (tools/build-deb-chroot).
# The source package is made again unless build-deb holds this commit's.
deb-chroot-deps:
	$(call install,mmdebstrap uidmap)
deb-chroot-test: deb-deps deb-chroot-deps
	@[ "$$(cat build-deb/.source 2>/dev/null)" = "$$(git rev-parse HEAD) clean" ] || \
	  $(MAKE) deb JOBS=$(JOBS)
	JOBS=$(JOBS) tools/build-deb-chroot build-deb build-chroot

# The description's two screenshots, resources/screenshots/title.png and fade.png, 1600 x 1200,
# made again by the program (tools/make-screenshots); the desktop test checks them.
screenshots: program
	tools/make-screenshots build/titleshow resources/screenshots

clean:
	rm -rf build build-asan build-web build-deb build-cross build-chroot build-logs
