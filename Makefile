# Thin wrapper around CMake. Each goal first installs the Debian packages that are missing.
BUILD ?= build
JOBS ?= 2
ARGS ?=
PREFIX ?= /usr/local
PACKAGES = build-essential cmake ccache pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
           libgit2-dev nlohmann-json3-dev libicu-dev xvfb xauth xdotool openbox x11-utils imagemagick python3 git \
           openssl python3-dev pybind11-dev
# Only "make package" and "make package-check" need these.
PACKAGE_TOOLS = appstream desktop-file-utils dpkg-dev
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build run test bench install sanitize package package-check

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/bin/tavri $(ARGS)

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTAVRI_BENCH=ON
	cmake --build $(BUILD)-bench -j$(JOBS) --target tavri_bench_highlight tavri_bench_startup tavri_bench_load tavri_bench_gitmarks
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_highlight $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_startup $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_load $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_gitmarks

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
	cmake --build $(BUILD)-sanitize -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j$(JOBS)

install: build
	@if mkdir -p "$(PREFIX)" 2>/dev/null && [ -w "$(PREFIX)" ]; then \
	  cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	else \
	  $(SUDO) cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	fi

# A Debian package in $(BUILD)/, its metadata checked first.
package: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_TOOLS)"
	desktop-file-validate packaging/tavri.desktop
	appstreamcli validate --no-net packaging/org.tavri.tavri.metainfo.xml
	cd $(BUILD) && cpack -G DEB

# The package unpacked into a clean root, and the program started from there.
package-check: package
	bash tests/package/check_package.sh $(BUILD)
