# Thin wrapper around CMake. Each goal first installs the Debian packages that are missing.
BUILD ?= build
JOBS ?= 2
ARGS ?=
PREFIX ?= /usr/local
PACKAGES = build-essential cmake ccache pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
           libgit2-dev nlohmann-json3-dev libicu-dev libpcre2-dev xvfb xauth xdotool openbox x11-utils imagemagick python3 git \
           openssl python3-dev pybind11-dev qt6-translations-l10n
# Only "make fuzz" needs these.
FUZZ_TOOLS = clang libclang-rt-dev
# Seconds each fuzz target runs in "make fuzz".
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(patsubst tests/fuzz/%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
# Only "make bench" needs these: the start-up benchmark runs a session bus as a desktop has.
BENCH_TOOLS = dbus-daemon
# Only "make package" and "make package-check" need these.
PACKAGE_TOOLS = appstream desktop-file-utils dpkg-dev
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build run test bench install sanitize fuzz package package-check package-apt-check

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
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_TOOLS)"
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTAVRI_BENCH=ON
	cmake --build $(BUILD)-bench -j$(JOBS) --target tavri_bench_highlight tavri_bench_startup tavri_bench_load tavri_bench_find tavri_bench_replace tavri_bench_gitmarks
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_highlight $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_startup $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_load $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_find $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_replace $(ARGS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)-bench/bench/tavri_bench_gitmarks

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
	cmake --build $(BUILD)-sanitize -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j$(JOBS)

# Every fuzz target built with clang, libFuzzer and the sanitizers in a build folder of its own, then
# run for FUZZ_SECONDS each. The seed corpus in tests/fuzz/corpus/ is only read; what the runs add
# goes to $(BUILD)-fuzz/corpus/, and a crash to $(BUILD)-fuzz/artifacts/. AddressSanitizer keeps two
# frames of every allocation's stack rather than 30: it finds the same faults, and the targets that
# allocate most run nearly twice as fast.
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_TOOLS)"
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRI_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j$(JOBS) --target $(FUZZ_TARGETS)
	@mkdir -p $(BUILD)-fuzz/artifacts
	@set -e; for target in $(FUZZ_TARGETS); do \
	  name=$${target#fuzz_}; mkdir -p $(BUILD)-fuzz/corpus/$$name; \
	  echo "== $$target for $(FUZZ_SECONDS) s"; \
	  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=$${ASAN_OPTIONS:-malloc_context_size=2} ./$(BUILD)-fuzz/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/artifacts/$$name- $(FUZZ_ARGS) \
	    $(BUILD)-fuzz/corpus/$$name tests/fuzz/corpus/$$name; \
	done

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

# The package installed with apt into a fresh Debian 12 root (debootstrap, kept in DEBIAN_ROOT),
# started there on the host's Xvfb, then removed. Needs root and Debian's package registry.
DEBIAN_ROOT ?= /var/tmp/tavri-debian12
package-apt-check: package
	@$(MAKE) --no-print-directory deps PACKAGES="debootstrap"
	$(SUDO) bash tests/package/check_apt_install.sh $(BUILD) $(DEBIAN_ROOT)
