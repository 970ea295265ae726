# What fuzz/run and fuzz/short-pass share; sourced from the source tree's top folder.

QM58X_FUZZ_BUILD=build-fuzz

# Installs clang and libFuzzer when missing, configures the fuzz build and builds every target.
qm58x_fuzz_build() {
  source scripts/packages.sh
  qm58x_install_packages clang-14 libclang-rt-14-dev llvm-14
  cmake -S . -B "$QM58X_FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_PROJECT_QM58x_INCLUDE="$PWD/fuzz/fuzzbuild.cmake" >/dev/null
  cmake --build "$QM58X_FUZZ_BUILD" --target qm58x_fuzzers --parallel "$(nproc)"
}

# The fuzz targets, by the name of their seed folder under fuzz/corpus.
qm58x_fuzz_targets() {
  local d
  for d in fuzz/corpus/*/; do
    d=${d%/}
    echo "${d##*/}"
  done
}

qm58x_fuzz_dictionary() {
  case "$1" in
    devicelist|registerdescription|registercommands|logfile) echo "-dict=$PWD/fuzz/dict/xml.dict" ;;
    commandscript|reportcommand) echo "-dict=$PWD/fuzz/dict/$1.dict" ;;
  esac
}

# Runs one target: qm58x_fuzz_one <target> <seconds> <working corpus> [libFuzzer flags...].
# The working corpus comes first, so new inputs go there and the seeds stay as they are; a
# finding is kept in $QM58X_FUZZ_BUILD/findings/<target>/ and the output in logs/<target>.log.
# Prints one line; fails on a finding.
qm58x_fuzz_one() {
  local target=$1 seconds=$2 work=$3
  shift 3
  local top=$PWD build=$PWD/$QM58X_FUZZ_BUILD
  local findings=$build/findings/$target log=$build/logs/$target.log
  mkdir -p "$work" "$findings" "$build/logs"
  local status=0
  ASAN_OPTIONS="detect_leaks=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  QT_QPA_PLATFORM=offscreen \
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=3072 \
    -artifact_prefix="$findings/" $(qm58x_fuzz_dictionary "$target") "$@" \
    "$work" "$top/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || true)
  if [ "$status" -eq 0 ]; then
    printf '%-22s ok: %s runs in %s s\n' "$target" "${runs:-?}" "$seconds"
  else
    printf '%-22s FAILED (exit %s): see %s and %s\n' "$target" "$status" "$log" "$findings"
    grep -m 3 -E 'ERROR|fuzz_[a-z]*\.cpp:[0-9]+:' "$log" | sed 's/^/    /' || true
  fi
  return "$status"
}

# Runs every target, `jobs` at a time: qm58x_fuzz_all <seconds> <jobs> <corpus root> [flags...].
# Each target's working corpus is <corpus root>/<target>. Fails when any target failed.
qm58x_fuzz_all() {
  local seconds=$1 jobs=$2 root=$3
  shift 3
  local failed=0 running=0 target
  for target in $(qm58x_fuzz_targets); do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    qm58x_fuzz_one "$target" "$seconds" "$root/$target" "$@" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}
