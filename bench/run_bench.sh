#!/usr/bin/env bash
# Times whole conversions against the I/O floor: run_bench.sh BUILD_DIR [RUNS].
#
# Writes a deterministic archive of 10,000 images (128 x 128 frames, half stored, half
# run-length) to tmpfs, then converts it with sprite2bmp and copies its output pattern with
# io_floor (same number of files, same names and sizes, one write each), alternately RUNS times.
# Prints the median of each, their ratio and sprite2bmp's peak resident memory; then converts an
# archive of 65,535 images, the most an archive can hold, to show that memory does not grow.
# Last, bmp2sprite packs the 10,000 frames back into an archive, alternately with converting it,
# checks that the new archive converts to the same frames, and prints both medians and their
# ratio (at most 2 is the goal). Then eight copies of the archive are converted in one run with
# --jobs 1 and with --jobs 2.
set -euo pipefail

build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [RUNS]}" && pwd)
if [[ ! -x /usr/bin/time ]]; then
  echo "run_bench.sh needs /usr/bin/time (Debian package: time)" >&2
  exit 1
fi
runs=${2:-9}
tool=$build/sprite2bmp
packer=$build/bmp2sprite
floor=$build/bench/io_floor
make_archive=$build/bench/make_bench_archive

base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/sprite2bmp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command in $work on a folder without outputs; prints "wall_seconds cpu_seconds
# peak_kib", where the CPU time (user + system, 10 ms steps) is the steadier figure on a busy
# machine.
timed() {
  find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
  local start end
  start=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -f '%U %S %M' -o "$work/usage" "$@")
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" '{ printf "%.4f %.2f %d\n", e - s, $1 + $2, $3 }' "$work/usage"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The tool and the floor must leave the same files behind, or the comparison means nothing.
output_summary() {
  find "$work" -maxdepth 1 -name 'bench_*.bmp' -printf '%f %s\n' | sort | md5sum
}

convert() { timed "$tool" bench.dat bench-low.pal bench-high.pal; }
copy_floor() { timed "$floor" bench.dat; }

column_median() { cut -d' ' -f"$1" "$2" | median; }
ratio() { awk -v t="$1" -v f="$2" 'BEGIN { printf "%.2f", t / f }'; }

# alternately TITLE NAME1 COMMAND1 NAME2 COMMAND2: runs the two commands one after the other
# $runs times, then prints the median wall and CPU time of each, the ratio of the first to the
# second and the first one's peak resident memory.
alternately() {
  local title=$1 first=$2 run_first=$3 second=$4 run_second=$5 i
  : >"$work/first.times"
  : >"$work/second.times"
  for ((i = 1; i <= runs; i++)); do
    "$run_first" >>"$work/first.times"
    "$run_second" >>"$work/second.times"
    echo "run $i: $first $(tail -1 "$work/first.times" | cut -d' ' -f1) s," \
      "$second $(tail -1 "$work/second.times" | cut -d' ' -f1) s (wall)"
  done
  local first_wall first_cpu second_wall second_cpu
  first_wall=$(column_median 1 "$work/first.times")
  first_cpu=$(column_median 2 "$work/first.times")
  second_wall=$(column_median 1 "$work/second.times")
  second_cpu=$(column_median 2 "$work/second.times")
  echo
  echo "$title, medians of $runs runs:"
  printf '  %-11s %s s wall, %s s CPU\n' "$first" "$first_wall" "$first_cpu"
  printf '  %-11s %s s wall, %s s CPU\n' "$second" "$second_wall" "$second_cpu"
  echo "  ratio       $(ratio "$first_wall" "$second_wall") wall, $(ratio "$first_cpu" "$second_cpu") CPU"
  echo "  peak RSS    $(cut -d' ' -f3 "$work/first.times" | sort -g | tail -1) KiB ($first, largest of the runs)"
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; outputs in $base"

"$make_archive" "$work" 10000 128
echo "archive: 10,000 images, $(stat -c %s "$work/bench.dat") bytes"
convert >/dev/null
tool_files=$(output_summary)
copy_floor >/dev/null
if [[ $(output_summary) != "$tool_files" ]]; then
  echo "io_floor and sprite2bmp wrote different files" >&2
  exit 1
fi

alternately "10,000 images" sprite2bmp convert io_floor copy_floor

find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
"$make_archive" "$work" 65535 128
echo
echo "archive: 65,535 images, $(stat -c %s "$work/bench.dat") bytes"
read -r wall cpu kib < <(convert)
echo "  sprite2bmp  $wall s wall, $cpu s CPU, peak RSS $kib KiB"
read -r wall cpu _ < <(copy_floor)
echo "  io_floor    $wall s wall, $cpu s CPU"

echo
echo "packing the 10,000 frames back (bmp2sprite) against converting them (sprite2bmp):"
find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
"$make_archive" "$work" 10000 128
mkdir -p "$work/frames" "$work/packed"
(cd "$work" && "$tool" bench.dat bench-low.pal bench-high.pal)
find "$work" -maxdepth 1 -name 'bench_*.bmp' -exec mv -t "$work/frames" {} +
pack() { timed "$packer" -i frames packed/bench.dat bench-low.pal bench-high.pal; }
pack >/dev/null
# The packed archive must give the very frames it was packed from.
(cd "$work/packed" && "$tool" bench.dat ../bench-low.pal ../bench-high.pal)
for ((n = 0; n < 10000; n++)); do
  if ! cmp -s "$work/frames/bench_$n.bmp" "$work/packed/bench_$n.bmp"; then
    echo "the packed archive converts to another frame $n" >&2
    exit 1
  fi
done
echo "  the packed archive converts to the same 10,000 frames"
rm -f "$work"/packed/bench_*.bmp
alternately "10,000 frames packed (bmp2sprite) against converted (sprite2bmp)" \
  bmp2sprite pack sprite2bmp convert

# Last, --jobs: eight copies of the archive of 10,000 images, each in its own folder, converted in
# one run with one job and with two; first next to each archive, then all into one folder. Each
# run writes 80,000 files (3.9 GB), removed before the next. Then the I/O floor of two archives
# in turn and at once shows how far the system lets file creation run in parallel.
echo
echo "eight archives of 10,000 images in one run, --jobs 1 against --jobs 2:"
rm -rf "$work/frames" "$work/packed"
archives=()
for i in 0 1 2 3 4 5 6 7; do
  mkdir -p "$work/d$i"
  cp "$work/bench.dat" "$work/d$i/pack$i.dat"
  archives+=("d$i/pack$i.dat")
done
clear_outputs() { find "$work"/d? "$work/out" -name '*.bmp' -delete 2>/dev/null || true; }
convert_jobs() {
  clear_outputs
  timed "$tool" -q -j "$@" --palettes bench-low.pal bench-high.pal "${archives[@]}"
}
next_to_each_1() { convert_jobs 1; }
next_to_each_2() { convert_jobs 2; }
into_one_1() { convert_jobs 1 -o out; }
into_one_2() { convert_jobs 2 -o out; }
next_to_each_2 >/dev/null
written=$(find "$work"/d? -name '*.bmp' | wc -l)
if ((written != 80000)); then
  echo "--jobs 2 wrote $written files, not 80,000" >&2
  exit 1
fi
alternately "8 x 10,000 images next to each archive" "--jobs 1" next_to_each_1 \
  "--jobs 2" next_to_each_2
alternately "8 x 10,000 images into one folder (--output)" "--jobs 1" into_one_1 \
  "--jobs 2" into_one_2
# The control: how far creating files runs in parallel on this machine at all, without
# sprite2bmp. io_floor for two of the archives, one after the other and both at once.
floor_in_turn() {
  clear_outputs
  timed sh -c '(cd d0 && "$0" pack0.dat) && (cd d1 && "$0" pack1.dat)' "$floor"
}
floor_at_once() {
  clear_outputs
  timed sh -c '(cd d0 && "$0" pack0.dat) & (cd d1 && "$0" pack1.dat) & wait' "$floor"
}
alternately "io_floor on two archives" "in turn" floor_in_turn "at once" floor_at_once
clear_outputs
