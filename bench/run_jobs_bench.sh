#!/usr/bin/env bash
# Times --jobs: run_jobs_bench.sh BUILD_DIR [RUNS].
#
# Writes the deterministic archive of 10,000 images (128 x 128 frames) that run_bench.sh uses,
# copies it into eight folders on tmpfs, and converts the eight copies in one run with --jobs 1
# and with --jobs 2, alternately RUNS times: first next to each archive (eight output folders),
# then all into one folder with --output, where the system's lock on that folder serialises the
# creation of files. Prints the median wall and CPU time of each and their ratio. Each run
# writes 80,000 files, about 3.9 GB, removed after every run.
set -euo pipefail

build=$(cd "${1:?usage: run_jobs_bench.sh BUILD_DIR [RUNS]}" && pwd)
if [[ ! -x /usr/bin/time ]]; then
  echo "run_jobs_bench.sh needs /usr/bin/time (Debian package: time)" >&2
  exit 1
fi
runs=${2:-5}
tool=$build/sprite2bmp
make_archive=$build/bench/make_bench_archive

base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/sprite2bmp-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$make_archive" "$work" 10000 128
archives=()
for i in 0 1 2 3 4 5 6 7; do
  mkdir "$work/d$i"
  cp "$work/bench.dat" "$work/d$i/pack$i.dat"
  archives+=("d$i/pack$i.dat")
done
rm "$work/bench.dat"

# Prints "wall_seconds cpu_seconds" of one conversion of the eight archives with `--jobs $1`
# and the options that follow.
convert() {
  local jobs=$1
  shift
  local start end
  start=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -f '%U %S' -o "$work/usage" "$tool" -q -j "$jobs" "$@" \
    --palettes bench-low.pal bench-high.pal "${archives[@]}")
  end=$EPOCHREALTIME
  local files
  files=$(find "$work" -name '*.bmp' | wc -l)
  if ((files != 80000)); then
    echo "--jobs $jobs wrote $files files, not 80000" >&2
    exit 1
  fi
  find "$work" -name '*.bmp' -delete
  awk -v s="$start" -v e="$end" '{ printf "%.3f %.2f\n", e - s, $1 + $2 }' "$work/usage"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; outputs in $base"
echo "8 archives of 10,000 images ($(stat -c %s "$work/d0/pack0.dat") bytes each), $runs runs each"

# Runs both job counts alternately with the given options and prints the medians.
compare() {
  echo
  echo "${1}:"
  shift
  : >"$work/one.times"
  : >"$work/two.times"
  for ((i = 1; i <= runs; i++)); do
    convert 1 "$@" >>"$work/one.times"
    convert 2 "$@" >>"$work/two.times"
    echo "  run $i: --jobs 1 $(tail -1 "$work/one.times" | cut -d' ' -f1) s," \
      "--jobs 2 $(tail -1 "$work/two.times" | cut -d' ' -f1) s (wall)"
  done
  local one_wall two_wall one_cpu two_cpu
  one_wall=$(cut -d' ' -f1 "$work/one.times" | median)
  two_wall=$(cut -d' ' -f1 "$work/two.times" | median)
  one_cpu=$(cut -d' ' -f2 "$work/one.times" | median)
  two_cpu=$(cut -d' ' -f2 "$work/two.times" | median)
  echo "  medians: --jobs 1 $one_wall s wall, $one_cpu s CPU;" \
    "--jobs 2 $two_wall s wall, $two_cpu s CPU"
  echo "  wall time with --jobs 2 / --jobs 1: $(awk -v a="$two_wall" -v b="$one_wall" \
    'BEGIN { printf "%.2f", a / b }')"
}

compare "next to each archive (eight folders)"
compare "into one folder (--output out)" -o out
