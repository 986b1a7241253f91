# The two commands of the README: `make demo` and `make test`.
.PHONY: all deps build native win64 test demo bench fuzz package peers clean

all: build

deps:
	@scripts/install-deps.sh

native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native

win64:
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64

build: native win64

test: deps build
	@ctest --test-dir build/native --output-on-failure -j2

demo: deps build
	@scripts/demo.sh

bench: deps win64
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@scripts/bench.sh

# `make fuzz RUNS=10000000`: that many executions per target instead of 60 s each.
fuzz: deps
	@FUZZ_RUNS=$(RUNS) scripts/fuzz.sh

package: deps win64 peers
	@scripts/package.sh
	@scripts/package-sdk.sh

# The integrators' peers: build/peers/Fenwa.Exchange.dll (the Python one needs no build).
peers: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native --target peers

clean:
	rm -rf build dist
