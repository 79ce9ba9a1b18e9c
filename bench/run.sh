#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures against the tool
# a user would pick instead, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target bench_psp_conversion bench_media_info bench_media_list \
  bench_settings_store bench_audiocd_rip bench_playback bench_edit_render \
  bench_dvd_conversion bench_effects
build/bench/bench_psp_conversion
build/bench/bench_media_info
build/bench/bench_media_list
build/bench/bench_settings_store
build/bench/bench_audiocd_rip
build/bench/bench_dvd_conversion
build/bench/bench_edit_render
build/bench/bench_effects
build/bench/bench_playback
# With a picture window, on a virtual screen when there is none.
if [ -n "${DISPLAY:-}" ]; then build/bench/bench_playback --window; else xvfb-run -a build/bench/bench_playback --window; fi
