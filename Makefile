# One target per thing a person wants to do; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Arguments added to the show's command line by run and record, e.g. make record ARGS="/TIME 30".
ARGS ?=
# Where run (without a display) and record write the recording.
RECORDING = $(BUILD)/DEMO.AVI
# The test builds: the tests are required, and warnings are errors there (never in a user's build).
# They live in trees of their own, so that make test never changes what make run builds.
TEST_FLAGS = -DMODE13_TESTS=ON -DMODE13_WERROR=ON
TEST_BUILD ?= build-test
# The benchmarks' build: optimised as a release is, without the tests.
BENCH_BUILD ?= build-release

.PHONY: all deps deps-test build show run record test test-asan test-tsan fuzz bench format format-check clean

all: build

deps:
	@scripts/install-deps.sh build

deps-test:
	@scripts/install-deps.sh test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

# Everything that configures: the show, its tools and, when their libraries are installed, the
# tests and benchmarks.
build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only what the show needs: the program and its media (with the tool that makes them).
show: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target mode13 media

# Plays the show in a window; without a display it records it to $(RECORDING) instead.
run: show
	@scripts/run.sh $(BUILD)/mode13 $(RECORDING) $(ARGS)

record: show
	$(BUILD)/mode13 /REC $(RECORDING) /FAST $(ARGS)

test: deps-test
	cmake -S . -B $(TEST_BUILD) -G Ninja $(TEST_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	python3 scripts/check-layers.py
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

test-asan: deps-test
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMODE13_SANITIZE=address,undefined -DMODE13_BENCH=OFF $(TEST_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: deps-test
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMODE13_SANITIZE=thread -DMODE13_BENCH=OFF $(TEST_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target thread_tests
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threads

# libFuzzer targets, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODE13_FUZZ=ON -DMODE13_SANITIZE=address,undefined -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF -DMODE13_WERROR=OFF
	cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench: deps-test
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_BUILD)/*_bench; do [ -x "$$b" ] && "$$b"; done; true

# A live run measured: CPU per thread, the tick's lock, sound gaps, time to the first frame.
.PHONY: live
live: deps-test build
	@bench/live.sh $(BUILD)/mode13

format:
	find app core video gfx sound recorder toolkit scenes platform tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

format-check:
	find app core video gfx sound recorder toolkit scenes platform tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) build-asan build-tsan build-fuzz
	rm -rf $(WEB) $(WEB)-cmake $(DOS)

# The binary Debian package: $(DEB_DIR)/mode13_<version>_<arch>.deb, built by dpkg-buildpackage
# (debian/) from a copy of the tree in $(DEB_DIR)/src. .ci/steps.d/package.sh checks it.
DEB_DIR ?= build-deb
.PHONY: deps-deb deb
deps-deb:
	@scripts/install-deps.sh deb

deb: deps-deb
	@scripts/build-deb.sh $(DEB_DIR)

# The show in a web browser: $(WEB)/ holds the page, the JS, the wasm and the media (made by the
# native mkmedia), each with a gzipped copy (name.gz) for static hosts that serve precompressed
# files. Emscripten needs NODE_PATH on Debian.
WEB ?= build-web
WEB_BROWSER ?= chromium-headless-shell
WEB_FIREFOX ?= firefox-esr
WEB_ENGINES ?= chromium,firefox
# A folder to write the page's screenshots to (1280x720, 390x844, 844x390), e.g. docs.
WEB_SCREENSHOTS ?=
# The module's build stamp, in seconds since 1970 (test-web sets it); empty: the moment it builds.
WEB_STAMP_EPOCH ?=
.PHONY: deps-web web test-web
deps-web:
	@scripts/install-deps.sh web

web: deps deps-web $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target media
	@test -f $(WEB)-cmake/build.ninja || NODE_PATH=/usr/share/nodejs emcmake cmake -S platform/frontends/web \
		-B $(WEB)-cmake -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
		-DMODE13_MEDIA_DIR=$(abspath $(BUILD)) -DMODE13_WEB_OUT=$(abspath $(WEB))
	@NODE_PATH=/usr/share/nodejs cmake -S platform/frontends/web -B $(WEB)-cmake \
		-DMODE13_STAMP_EPOCH="$(WEB_STAMP_EPOCH)" >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB)-cmake -j $(JOBS)
	@cd $(WEB) && ls -l index.html page.js page.css mode13.js mode13.wasm mode13.data *.gz | awk '{print $$5, $$9}'

# The page in headless Chromium and Firefox ESR (the system's browsers, driven by puppeteer-core
# from tests/web/package-lock.json; it never downloads a browser): recordings equal to the native
# ones, live play, the controls, the layouts, and no browser process left behind. The module and
# the native program are compiled with one build stamp (SOURCE_DATE_EPOCH, now when unset): the
# closing credits show it, and the page's pictures are compared with the native ones.
test-web: deps deps-web $(BUILD)/build.ninja
	touch core/build_stamp.cpp
	epoch=$${SOURCE_DATE_EPOCH:-$$(date +%s)}; \
		$(MAKE) --no-print-directory web WEB_STAMP_EPOCH=$$epoch && \
		SOURCE_DATE_EPOCH=$$epoch cmake --build $(BUILD) -j $(JOBS) --target mode13
	@command -v npm >/dev/null || { echo "installing: npm"; DEBIAN_FRONTEND=noninteractive \
		$$([ "$$(id -u)" = 0 ] || echo sudo) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm; }
	cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --prefer-offline --loglevel=error
	node tests/web/web_test.mjs --site $(WEB) --native $(BUILD)/mode13 --engines $(WEB_ENGINES) \
		--chromium $(WEB_BROWSER) --firefox $(WEB_FIREFOX) $(if $(WEB_SCREENSHOTS),--screenshots $(WEB_SCREENSHOTS))

# The DOS program: $(DOS)/MODE13.EXE (our own loader and runtime, for a 486 with an FPU) with the
# media beside it in DOS layout, and the release zip. make test-dos runs it in DOSBox against the
# native program, both built with the reference SOURCE_DATE_EPOCH (the stamp's file is compiled
# again with it, and with the real date by the next build); DOS_WHOLE=1 also records the whole
# show; a live run on a virtual display must show pictures and end on Esc. Then the live show in
# a DOSBox window for 40 s (tests/dos/live_check.py): its pictures, sound, tick and Esc against
# the native recording.
DOS ?= build-dos
DOS_WHOLE ?=
.PHONY: deps-dos dos test-dos
deps-dos:
	@scripts/install-deps.sh dos

dos: deps deps-dos $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target mode13 mkmedia
	@test -f $(DOS)/cmake/build.ninja || cmake -S platform/dos -B $(DOS)/cmake -G Ninja \
		-DMODE13_DOS_OUT=$(abspath $(DOS)) $(if $(MODE13_WERROR),-DMODE13_WERROR=ON)
	cmake --build $(DOS)/cmake -j $(JOBS)
	scripts/dos-media.sh $(BUILD)/mkmedia $(DOS)
	python3 scripts/make-dos-release.py $(DOS)
	@ls -l $(DOS)/MODE13.EXE $(DOS)/mode13-dos.zip

test-dos: deps deps-dos
	touch core/build_stamp.cpp
	SOURCE_DATE_EPOCH=1765800000 $(MAKE) --no-print-directory dos
	touch core/build_stamp.cpp
	scripts/test-dos.sh $(DOS) $(BUILD) $(if $(DOS_WHOLE),--whole-show)
	scripts/dos-live-check.sh $(DOS)
	scripts/dos-live-check.sh $(DOS) "" 10
	/usr/bin/python3 tests/dos/live_check.py $(DOS) $(BUILD)/mode13
