#!/usr/bin/env bash
# Times whole conversions against the I/O floor: run_bench.sh BUILD_DIR [RUNS].
#
# Writes deterministic archives of 10,000 and of 65,535 images (the most an archive can hold;
# 128 x 128 frames, half stored, half run-length) to tmpfs. For each, converts it with sprite2bmp
# and copies its output pattern with io_floor (same number of files, same names and sizes, one
# write each), alternately RUNS times (15 by default), and prints the medians, their ratio and
# sprite2bmp's peak resident memory; then the same on one processor (taskset -c 0), and a table
# of the ratios of wall and processor time to the floor's for all four. On two
# processors io_floor --handoff joins them: the floor with each file's bytes filled by another
# thread, the least that a converter drawing on one processor and writing on another can take.
# Then bmp2sprite packs the 10,000 frames back into an archive, alternately with converting it,
# checks that the new archive converts to the same frames, and prints both medians and their
# ratio (at most 2 is the goal). Then an archive of 30,000 images of 100 x 100 as PNG files, as
# one sheet and as sheet pages of at most 4,096 pixels a side, and its frames packed back, with
# the peak memory of each, and one sheet of 33,400 images packed back, with its peak memory
# (BASELINE_PACKER=/path/to/an/older/bmp2sprite: that program's too, the archive bytes compared).
# Last, eight copies of the archive are converted in one run with
# --jobs 1 and with --jobs 2.
#
# BASELINE=/path/to/an/older/sprite2bmp adds that program to the alternation, for before and
# after figures from one session; its output must be byte for byte the same.
set -euo pipefail

build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-15}
tool=$build/sprite2bmp
packer=$build/bmp2sprite
floor=$build/bench/io_floor
run_timed=$build/bench/run_timed
make_archive=$build/bench/make_bench_archive
baseline=${BASELINE:-}

base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/sprite2bmp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command in $work on a folder without outputs; prints "wall_seconds cpu_seconds
# peak_kib", where the CPU time (user + system) is the steadier figure on a busy machine.
timed() {
  find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
  (cd "$work" && "$run_timed" "$work/usage" "$@")
  cat "$work/usage"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
column_median() { cut -d' ' -f"$1" "$2" | median; }
column_lowest() { cut -d' ' -f"$1" "$2" | sort -g | head -1; }
column_highest() { cut -d' ' -f"$1" "$2" | sort -g | tail -1; }
# The same work should take about the same time every run. When the floor's slowest run took
# half as long again as its fastest, something else moved the times (on a virtual machine, often
# the host handing freed memory back), and the medians' ratio says little.
steadiness() { # TIMES_FILE
  local low high
  low=$(column_lowest 1 "$1")
  high=$(column_highest 1 "$1")
  if awk -v l="$low" -v h="$high" 'BEGIN { exit !(h > 1.5 * l) }'; then
    echo "  unsteady: io_floor's runs took $low to $high s for the same work; the ratio says little"
  fi
}
ratio() { awk -v t="$1" -v f="$2" 'BEGIN { printf "%.2f", t / f }'; }

# The names, sizes and bytes of the outputs: the programs compared must leave the same files.
output_names() { find "$work" -maxdepth 1 -name 'bench_*.bmp' -printf '%f %s\n' | sort | md5sum; }
output_bytes() { (cd "$work" && find . -maxdepth 1 -name 'bench_*.bmp' -print0 | sort -z | xargs -0 cat | md5sum); }

# The programs, by label; "io_floor" comes last. io_handoff is the floor with each file's bytes
# filled on the other processor: the least that drawing on one processor and writing on another
# can take, so it runs only where two processors are used.
all_programs=(sprite2bmp)
[[ -n $baseline ]] && all_programs+=(baseline)
all_programs+=(io_handoff io_floor)
run_program() { # LABEL [PREFIX...]
  local label=$1
  shift
  case $label in
    sprite2bmp) timed "$@" "$tool" bench.dat bench-low.pal bench-high.pal ;;
    baseline) timed "$@" "$baseline" bench.dat bench-low.pal bench-high.pal ;;
    io_handoff) timed "$@" "$floor" --handoff bench.dat ;;
    io_floor) timed "$@" "$floor" bench.dat ;;
  esac
}

convert() { timed "$tool" bench.dat bench-low.pal bench-high.pal; }

# Checks the outputs once, then alternates every program RUNS times; PREFIX runs before each
# (taskset -c 0).
compare() { # TITLE [PREFIX...]
  local title=$1 p i
  shift
  local programs=()
  for p in "${all_programs[@]}"; do
    [[ $p == io_handoff && $# -gt 0 ]] || programs+=("$p")
  done
  run_program sprite2bmp "$@" >/dev/null
  local names bytes
  names=$(output_names)
  bytes=$(output_bytes)
  for p in "${programs[@]:1}"; do
    run_program "$p" "$@" >/dev/null
    if [[ $(output_names) != "$names" ]]; then
      echo "$p and sprite2bmp wrote different files" >&2
      exit 1
    fi
    if [[ $p == baseline && $(output_bytes) != "$bytes" ]]; then
      echo "baseline and sprite2bmp wrote different bytes" >&2
      exit 1
    fi
  done
  for p in "${programs[@]}"; do : >"$work/$p.times"; done
  for ((i = 1; i <= runs; i++)); do
    local line="run $i:"
    for p in "${programs[@]}"; do
      run_program "$p" "$@" >>"$work/$p.times"
      line+=" $p $(tail -1 "$work/$p.times" | cut -d' ' -f1) s"
    done
    echo "$line (wall)"
  done
  local floor_wall floor_cpu
  floor_wall=$(column_median 1 "$work/io_floor.times")
  floor_cpu=$(column_median 2 "$work/io_floor.times")
  echo
  echo "$title, medians of $runs runs:"
  for p in "${programs[@]}"; do
    local wall cpu
    wall=$(column_median 1 "$work/$p.times")
    cpu=$(column_median 2 "$work/$p.times")
    printf '  %-11s %s s wall, %s s CPU' "$p" "$wall" "$cpu"
    if [[ $p != io_floor ]]; then
      printf ', ratio %s wall, %s CPU, peak RSS %s KiB' "$(ratio "$wall" "$floor_wall")" \
        "$(ratio "$cpu" "$floor_cpu")" "$(column_highest 3 "$work/$p.times")"
    fi
    if [[ $p == sprite2bmp || $p == baseline ]]; then
      printf '  %-52s %-10s %5s %5s %8s\n' "$title" "$p" "$(ratio "$wall" "$floor_wall")" \
        "$(ratio "$cpu" "$floor_cpu")" "$(column_highest 3 "$work/$p.times")" >>"$work/summary"
    fi
    printf '; runs %s to %s s\n' "$(column_lowest 1 "$work/$p.times")" \
      "$(column_highest 1 "$work/$p.times")"
  done
  steadiness "$work/io_floor.times"
  echo
}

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
  echo "  peak RSS    $(column_highest 3 "$work/first.times") KiB ($first, largest of the runs)"
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; outputs in $base"
echo "load before: $(uptime)"
: >"$work/summary"
for count in 10000 65535; do
  find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
  "$make_archive" "$work" "$count" 128
  echo "archive: $count images, $(stat -c %s "$work/bench.dat") bytes"
  compare "$count images"
  if command -v taskset >/dev/null; then
    compare "$count images on one processor (taskset -c 0)" taskset -c 0
  fi
done
# Both costs in one figure: the medians' ratios to io_floor's, wall time and processor time.
echo "sprite2bmp against the I/O floor (medians of $runs runs; load now: $(uptime | sed 's/.*average: //')):"
printf '  %-52s %-10s %5s %5s %8s\n' "archive" "program" "wall" "CPU" "peak KiB"
cat "$work/summary"

# PNG files against what a user would otherwise do: a Pillow + numpy script that writes the
# same RGBA PNG files from the BMP files (Debian's python3-pil and python3-numpy). Pillow takes
# about 2 ms a frame, so fewer runs.
echo
echo "PNG files of 10,000 images: sprite2bmp -f png against Pillow + numpy from the BMP files:"
find "$work" -maxdepth 1 -name 'bench_*.bmp' -delete
"$make_archive" "$work" 10000 128
(cd "$work" && "$tool" -o bmp bench.dat bench-low.pal bench-high.pal)
python=/usr/bin/python3
pillow_script=$(cd "$(dirname "$0")" && pwd)/pillow_png.py
if "$python" -c 'import numpy, PIL' 2>/dev/null; then
  png_convert() {
    find "$work" -maxdepth 1 -name 'bench_*.png' -delete
    timed "$tool" -f png bench.dat bench-low.pal bench-high.pal
  }
  pillow() {
    rm -rf "$work/bmp/pillow"
    timed "$python" "$pillow_script" bmp bench 10000
  }
  all_runs=$runs
  runs=${PNG_RUNS:-3}
  alternately "10,000 images as PNG files" sprite2bmp png_convert pillow pillow
  runs=$all_runs
  echo "  total size  sprite2bmp $(cat "$work"/bench_*.png | wc -c) bytes," \
    "Pillow $(cat "$work"/bmp/pillow/bench_*.png | wc -c) bytes"
else
  echo "  skipped: $python lacks numpy or PIL (Debian: python3-numpy, python3-pil)"
fi
find "$work" -maxdepth 1 -name 'bench_*.png' -delete
rm -rf "$work/bmp"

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

# Sheets and packing of a large archive, where memory matters: 30,000 images in 100 x 100 frames
# as PNG files, as one sheet (--sheet) and as pages of at most 4,096 x 4,096 (--max-size 4096),
# then its 30,000 BMP frames packed back; SHEET_RUNS (3) alternating runs, each program's
# medians and its largest peak resident memory.
echo
echo "30,000 images of 100 x 100: PNG files, one sheet, sheet pages, packing:"
rm -rf "$work/frames" "$work/packed"
find "$work" -maxdepth 1 \( -name 'bench_*.bmp' -o -name 'bench_*.png' \) -delete
"$make_archive" "$work" 30000 100
mkdir -p "$work/frames" "$work/packed" "$work/pages"
(cd "$work" && "$tool" -o frames bench.dat bench-low.pal bench-high.pal)
big_png() {
  find "$work" -maxdepth 1 -name 'bench_*.png' -delete
  timed "$tool" -f png bench.dat bench-low.pal bench-high.pal
}
big_sheet() { timed "$tool" --sheet bench.dat bench-low.pal bench-high.pal; }
big_pages() { timed "$tool" --sheet --max-size 4096 -o pages bench.dat bench-low.pal bench-high.pal; }
big_pack() { timed "$packer" -i frames packed/bench.dat bench-low.pal bench-high.pal; }
for label in big_png big_sheet big_pages big_pack; do : >"$work/$label.times"; done
for ((i = 1; i <= ${SHEET_RUNS:-3}; i++)); do
  for label in big_png big_sheet big_pages big_pack; do "$label" >>"$work/$label.times"; done
done
cmp -s "$work/packed/bench.dat" "$work/bench.dat" || echo "  (the packed archive differs from the generated one, as re-encoding may)"
echo "  sheet $(head -c 24 "$work/bench.png" | od -An -tu1 -j16 | awk '{ print $1*16777216+$2*65536+$3*256+$4 " x " $5*16777216+$6*65536+$7*256+$8 }'), $(stat -c %s "$work/bench.png") bytes;" \
  "$(find "$work/pages" -name 'bench-*.png' | wc -l) pages"
for label in big_png big_sheet big_pages big_pack; do
  printf '  %-10s %s s wall, %s s CPU, peak RSS %s KiB\n' "$label" \
    "$(column_median 1 "$work/$label.times")" "$(column_median 2 "$work/$label.times")" \
    "$(column_highest 3 "$work/$label.times")"
done
rm -rf "$work/frames" "$work/packed" "$work/pages"
find "$work" -maxdepth 1 \( -name 'bench_*.png' -o -name 'bench.png' -o -name 'bench.json' \) -delete

# One large sheet packed back (bmp2sprite --sheet), where its memory matters most: 33,400 images
# of 100 x 100 on one sheet of 9,434 x 9,518 pixels, packed once; its wall and CPU time and peak
# resident memory. BASELINE_PACKER=/path/to/an/older/bmp2sprite packs it too, to the very same
# archive bytes.
echo
echo "one sheet of 33,400 images packed back (bmp2sprite --sheet):"
rm -rf "$work/frames" "$work/packed" "$work/pages"
"$make_archive" "$work" 33400 100
(cd "$work" && "$tool" --sheet bench.dat bench-low.pal bench-high.pal)
echo "  sheet $(head -c 24 "$work/bench.png" | od -An -tu1 -j16 | awk '{ print $1*16777216+$2*65536+$3*256+$4 " x " $5*16777216+$6*65536+$7*256+$8 }'), $(stat -c %s "$work/bench.png") bytes"
mkdir -p "$work/sheet-packed"
read -r wall cpu peak < <(timed "$packer" --sheet bench.json sheet-packed/bench.dat bench-low.pal bench-high.pal)
printf '  %-10s %s s wall, %s s CPU, peak RSS %s KiB\n' bmp2sprite "$wall" "$cpu" "$peak"
if [[ -n ${BASELINE_PACKER:-} ]]; then
  mkdir -p "$work/baseline-packed"
  read -r wall cpu peak < <(timed "$BASELINE_PACKER" --sheet bench.json baseline-packed/bench.dat bench-low.pal bench-high.pal)
  printf '  %-10s %s s wall, %s s CPU, peak RSS %s KiB\n' baseline "$wall" "$cpu" "$peak"
  if ! cmp -s "$work/sheet-packed/bench.dat" "$work/baseline-packed/bench.dat"; then
    echo "the sheet packs to other archive bytes than with $BASELINE_PACKER" >&2
    exit 1
  fi
  echo "  both pack the same archive bytes"
fi
rm -rf "$work/sheet-packed" "$work/baseline-packed"
find "$work" -maxdepth 1 \( -name 'bench.png' -o -name 'bench.json' \) -delete

# Last, --jobs: eight copies of the archive of 10,000 images, each in its own folder, converted in
# one run with one job and with two; first next to each archive, then all into one folder. Each
# run writes 80,000 files (3.9 GB), removed before the next. Then the I/O floor of two archives
# in turn and at once shows how far the system lets file creation run in parallel.
echo
echo "eight archives of 10,000 images in one run, --jobs 1 against --jobs 2:"
rm -rf "$work/frames" "$work/packed"
"$make_archive" "$work" 10000 128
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
