# The front door: `make run` and `make test` do all the set-up on a fresh Debian 12 machine.

# Debian packages the project needs to build, test and run. The libraries are linked from
# their static archives: the last line has those that libarchive's needs (and libxml2, which
# the tests' archive writer brings in).
PACKAGES := cmake ninja-build g++ make pkg-config googletest libgtest-dev libgmock-dev \
            libbenchmark-dev libncurses-dev libvterm-dev liblhasa-dev \
            libarchive-dev libsqlite3-dev libzstd-dev \
            nettle-dev liblzma-dev libbz2-dev zlib1g-dev libxml2-dev
# What `make fuzz` needs besides: clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev

BUILD      := build
BUILD_ASAN := build-asan
BUILD_FUZZ := build-fuzz
FILE       ?= examples/FIDO1227.NWS
FUZZ_SECONDS ?= 300

.PHONY: all build run test deps bench fuzz format clean install

all: build

# Installs the packages of $(1) that are missing: through apt-get as root, through sudo
# otherwise, or, when neither is possible, prints the command to run.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	echo "Installing the missing packages:$$missing"; \
	if [ "$$(id -u)" = 0 ]; then \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	elif command -v sudo >/dev/null 2>&1; then \
	  sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	else \
	  echo "Cannot install packages as this user. Run as root:"; \
	  echo "  apt-get update && apt-get install -y$$missing"; \
	  exit 1; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) --target quire

# Installs the program and its manual page under CMAKE_INSTALL_PREFIX (/usr/local unless the
# build was configured otherwise), or under PREFIX when given: make install PREFIX=~/.local
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Runs in examples/ so that the sample QUIRE.INI applies; FILE is taken from the top directory.
run: deps build
	cd examples && $(abspath $(BUILD))/quire $(abspath $(FILE))

# Release build of the program and the benchmarks, then in one run: the speed and memory goals
# of the whole program in a pseudo-terminal, each as a ratio with the load average
# (quire_speed: first frame against wc -l at 100 MB and 1 GB, on short lines and on a 1 GB
# file of one-character lines; filters of common words and of 10,000 and 100,000 phrases;
# Enter on the largest piece against a one-page one; the viewer on a long piece; peak memory
# at the first frame and with a 1 GB piece open, and of indexing); then the index's own speed in-process
# against plain line counts (quire_bench); the search index's size against the text it indexes
# (quire_search_size, over the real issues when ../shared is there); the library over a
# generated collection of 2,000 issues in folders and archives (quire_library_bench); the
# search index's queries over 2,000 generated issues against grep, and the browser's
# whole-newsletter search on 100 MB against grep -ci (quire_search_bench). Generated files
# live in temporary directories that are removed at the end.
bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIRE_BENCH=ON
	cmake --build $(BUILD) --target quire quire_speed quire_bench quire_index_rss quire_gen \
	  quire_search_size quire_library_bench quire_search_bench
	@echo "== load before: $$(uptime)"
	$(BUILD)/bench/quire_speed
	$(BUILD)/bench/quire_bench
	@if [ -d ../shared/data/real ]; then \
	  echo "== the search index of the real issues, each as 250 issues"; \
	  $(BUILD)/bench/quire_search_size --copies 250 ../shared/data/real/*.NWS; fi
	$(BUILD)/bench/quire_library_bench
	$(BUILD)/bench/quire_search_bench
	@echo "== load after: $$(uptime)"

test: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON -DQUIRE_BENCH=OFF
	cmake --build $(BUILD_ASAN)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j2

# Runs each libFuzzer target in turn for FUZZ_SECONDS: every target that fuzz/CMakeLists.txt
# lists. The working corpus lives in fuzz-corpus/ (not tracked), where libFuzzer writes what it
# finds; the seeds are read from fuzz/corpus/ in place (nothing copied, so a second run starts
# where the first stopped); crashes land in fuzz-corpus/crashes/. Extra seed directories can
# be given as FUZZ_SEEDS="dir ...". Builds with clang, which it installs as `make deps` does;
# `make test` runs every target over its seeds without it.
fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUIRE_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_FUZZ) --target fuzz_targets
	@mkdir -p fuzz-corpus/crashes
	@for t in $$(cat $(BUILD_FUZZ)/fuzz/targets); do \
	  mkdir -p fuzz-corpus/$$t && \
	  echo "== $$t for $(FUZZ_SECONDS) s" && \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(BUILD_FUZZ)/fuzz/$$t \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=fuzz-corpus/crashes/$$t- fuzz-corpus/$$t fuzz/corpus/$$t \
	    $(FUZZ_SEEDS) || exit 1; \
	done

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
