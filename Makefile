# The three commands of the README. Each one first installs what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_DIR ?= $(HOME)/.cache/kelvora/ccache
# A clone in another folder finds what an earlier one compiled: the folder a file was compiled in
# is left out of the cache's key (it only names where a debugger looks for the sources).
export CCACHE_NOHASHDIR := 1

.PHONY: setup build run test screens bench fuzz clean

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Pictures of every screen in both appearances, in $(BUILD)/screens with an index.html.
screens: build
	@rm -rf $(BUILD)/screens
	@KELVORA_SCREENS_DIR=$(CURDIR)/$(BUILD)/screens QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
		KELVORA_TEST_AREA=screens scripts/test-session.sh $(BUILD)/tests/kelvora-screens
	@echo "screens: $(BUILD)/screens/index.html"

bench: setup
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_BUILD_TESTS=OFF \
		-DKELVORA_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/bench.sh $(BUILD)-bench

# The wire decoders under libFuzzer with AddressSanitizer and UBSan, 60 s each; not part of `test`.
fuzz:
	@scripts/setup.sh packages-fuzz.txt
	@scripts/fuzz.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
