# The two commands of the README, and the pieces they are made of.
#   make run    install what is missing, build, start the Tolvex wizard
#   make test   install what is missing, build, run every test
#   make dist   build, then lay out the release folder dist/
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=

.PHONY: all deps configure build test run bench dist clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); rc=$$?; \
	  ../scripts/wine-env.sh stop; exit $$rc

# The release folder dist/: Setup.exe and the files it installs.
dist: build
	@release/make-dist.sh $(BUILD) dist

# Benchmarks over a fixed corpus (bench/run.sh); not part of make test.
bench: build
	@scripts/install-deps.sh bench
	@bench/run.sh $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
