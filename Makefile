# The two commands of the README: `make run` and `make test`.
# Both install missing Debian packages first, then configure and build.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test test-asan test-windows fuzz install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/orvik ]; then $(BUILD)/orvik; else echo "The window is not built yet: only the converter library exists."; fi

test: build test-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The core, the command-line converter and their tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the window is left out.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=ON -DORVIK_BUILD_UI=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The core, orvik-convert and their tests cross-built for Windows and run
# under Wine; the corpus converted by both builds must give the same bytes.
WINDOWS_BUILD ?= build-windows
test-windows:
	BUILD=$(BUILD) WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/test-windows

# Fuzzes the converter with libFuzzer (clang) for FUZZ_SECONDS; by hand, not
# in CI. Inputs that fail land in tests/fuzz/regressions/, which every test
# run replays.
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORVIK_FUZZ=ON -DORVIK_SANITIZE=ON -DORVIK_BUILD_UI=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target convert_fuzzer
	mkdir -p $(FUZZ_BUILD)/inputs
	$(FUZZ_BUILD)/tests/fuzz/convert_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
		-artifact_prefix=tests/fuzz/regressions/ \
		$(FUZZ_BUILD)/inputs tests/fuzz/seeds $(wildcard ../shared/corpus)

install: build
	cmake --install $(BUILD)

# A Debian package (orvik_<version>_<arch>.deb in $(BUILD)) of what install puts
# in place, under /usr.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD)
