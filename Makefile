# The two commands of the README, and the pieces they are made of.
#   make run    install what is missing, build, start the Tolvex wizard
#   make test   install what is missing, build, run every test
#   make dist   build, then lay out the release folder dist/
# and tolvex-cli alone, for Linux users and CI jobs:
#   make cli        install the build tools only, build the native tolvex-cli
#   make install    install the built tolvex-cli under PREFIX (DESTDIR honoured)
#   make uninstall  remove exactly what make install put there
#   make deb        build it, then write the Debian package tolvex-cli_VERSION_ARCH.deb
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
# The tree that holds the native tolvex-cli (make build and make cli share it).
CLI_TREE ?= $(BUILD)/host
DEB_DIR ?= $(BUILD)

.PHONY: all deps configure build test run bench dist clean cli install uninstall deb

all: build

deps:
	@scripts/install-deps.sh test

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); rc=$$?; \
	  ../scripts/wine-env.sh stop; exit $$rc

# The release folder dist/: Setup.exe, the files it installs, and tolvex-cli.exe.
dist: build
	@release/make-dist.sh $(BUILD) dist

# Benchmarks over a fixed corpus (bench/run.sh); not part of make test.
bench: build
	@scripts/install-deps.sh bench
	@bench/run.sh $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

# The native tolvex-cli and the cross-built extractor it carries, in the
# trees of the full build but without tests: no Wine, no GoogleTest.
cli:
	@scripts/install-deps.sh build
	@release/build-cli.sh $(BUILD) $(JOBS)

# install and uninstall never build (so that `sudo make install` builds
# nothing as root): run make cli or make build first.
install:
	@DESTDIR="$(DESTDIR)" release/install-cli.sh install "$(CLI_TREE)" "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" release/install-cli.sh uninstall "$(CLI_TREE)" "$(PREFIX)"

deb: cli
	@release/make-deb.sh "$(CLI_TREE)" "$(DEB_DIR)"

clean:
	rm -rf $(BUILD)
