# The two commands of the README: `make demo` and `make test`; `make help`
# lists every target (the text after `##` on a target's line).
.PHONY: all help deps build native win64 linux win64-demo layers test demo bench fuzz package peers clean \
        packages wine-prefix quiet-native quiet-win64 quiet-linux quiet-win64-demo

all: build

help: ## this list
	@echo "make demo and make test run on a fresh clone (as root: they install what is missing)."
	@awk -F ':.*## ' '/^[a-z0-9-]+:.*## / { printf "  make %-8s %s\n", $$1, $$2 }' $(MAKEFILE_LIST)

deps: packages ## install what is missing with apt-get, make the Wine prefix build/wine
	@$(MAKE) --no-print-directory wine-prefix

packages:
	@scripts/install-deps.sh

# Once the packages are in (Wine); make test and make demo run it beside the builds.
wine-prefix:
	@mkdir -p build && flock build/.wine-prefix.lock scripts/wine-prefix.sh

native: ## build for Linux: unit tests (ASan, UBSan), peer and IFC tools, in build/native
	@cmake --preset native >/dev/null
	@cmake --build --preset native

win64: ## build for Windows: fenwa.dll, the simulator and the tools, in build/win64
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64

linux: ## build the kit's Linux tools (fenwa-peer, ifc-gen; release, static) in build/linux
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux

# What the story of make demo runs from build/win64: the plug-in, the simulator, the peer tool.
win64-demo:
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 --target fenwa viewer-sim fenwa-peer

build: native win64 ## both builds, with the compiler's output

# demo, test and package build quietly: progress lines, the compiler's output
# in build/build-native.log and build/build-win64.log, printed only when the
# build fails.
QUIET_NATIVE = @scripts/quietly.sh build/build-native.log "Building build/native" $(MAKE) --no-print-directory native
QUIET_WIN64 = @scripts/quietly.sh build/build-win64.log "Building build/win64" $(MAKE) --no-print-directory win64
QUIET_LINUX = @scripts/quietly.sh build/build-linux.log "Building build/linux" $(MAKE) --no-print-directory linux

# The trees build side by side (make -j on these): at its end a tree keeps
# only one core busy (its largest file, its links), and the other tree takes
# the other core; the Wine prefix is made meanwhile. Each prints its own
# progress lines.
quiet-native:
	$(QUIET_NATIVE)
quiet-win64:
	$(QUIET_WIN64)
quiet-linux:
	$(QUIET_LINUX)
quiet-win64-demo:
	@scripts/quietly.sh build/build-win64.log "Building fenwa.dll, viewer-sim.exe, fenwa-peer.exe in build/win64" \
	  $(MAKE) --no-print-directory win64-demo

# The layers' order in what is built: every file the compiler read and every
# symbol the objects use (scripts/check_layers.py).
layers: ## check the layers' order in the built trees (build/native, build/win64)
	@trees=$$(for t in build/native build/win64; do [ -f $$t/build.ninja ] && echo $$t; done); \
	  [ -n "$$trees" ] || { echo "layers: no tree is built; run make build first" >&2; exit 2; }; \
	  scripts/check_layers.py $$trees

# The tests run beside each other, twice as many as there are cores: many of
# them wait (on Wine's start, on the plug-in's timer, on another process)
# more than they compute. Each test under Wine has a prefix of its own.
test: packages ## install, build, run every test; ends with CTest's summary
	@$(MAKE) --no-print-directory -j3 quiet-native quiet-win64 wine-prefix
	@$(MAKE) --no-print-directory layers
	@scripts/ctest-progress.py --test-dir build/native --output-on-failure -j$$(( $$(nproc) * 2 ))

# The demo builds only what its story runs: fenwa.dll, viewer-sim.exe and
# fenwa-peer.exe, and ifc-gen for its models (no unit tests, no sanitizers).
demo: packages ## install, build what the story runs, then the exchange told as a story under Wine
	@$(MAKE) --no-print-directory -j3 quiet-win64-demo quiet-linux wine-prefix
	@scripts/demo.sh

bench: deps win64 ## benchmarks, their targets, and the latency under Wine
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@scripts/bench.sh

fuzz: deps ## libFuzzer runs of bounded length: RUNS=N executions per target, else FUZZ_SECONDS (default 60)
	@FUZZ_RUNS=$(RUNS) scripts/fuzz.sh

# dist/ is written afresh: the release zip, the integrators' kit when its
# script exists, the MSI (made from the zip), then the checksums of them all.
package: deps ## dist/: the release zip, the integrators' kit, the MSI, dist/SHA256SUMS
	@$(MAKE) --no-print-directory -j2 quiet-win64 quiet-linux
	@scripts/quietly.sh build/build-peers.log "Building build/peers" $(MAKE) --no-print-directory peers
	@rm -rf dist
	@scripts/package.sh
	@if [ -f scripts/package-sdk.sh ]; then scripts/package-sdk.sh; fi
	@scripts/package-msi.sh
	@cd dist && ls -- *.zip *.msi | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS
	@echo "package: dist/SHA256SUMS" && sed 's/^/  /' dist/SHA256SUMS

peers: deps ## the integrators' peers: build/peers/Fenwa.Exchange.dll (the Python one needs no build)
	@cmake --preset native >/dev/null
	@cmake --build --preset native --target peers

clean: ## remove build/ and dist/
	rm -rf build dist
