#!/usr/bin/env bash
# Completes command lines with the installed bash-completion and the packaged scripts:
#   check_completion.sh SPRITE2BMP_SCRIPT BMP2SPRITE_SCRIPT WORK_DIR
set -euo pipefail
script=$(realpath "$1")
pack_script=$(realpath "$2")
work=$3
rm -rf "$work" && mkdir -p "$work/frames" && cd "$work"
touch a.dat low.pal
set +u  # bash-completion reads variables that may be unset
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$script"
# shellcheck disable=SC1090
source "$pack_script"

# Prints the completions of the last word of the command line given as words.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "completing '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

expect "--palette-out --palettes" sprite2bmp --pa
expect "--jobs" sprite2bmp --palette-out x.gpl --jo
expect "--jobs --json" sprite2bmp -q --j
expect "--jobs" sprite2bmp --palettes a b --jo
expect "" sprite2bmp a.dat --pa # after the first operand: file names only
expect "" sprite2bmp -- --pa
expect "frames" sprite2bmp -o "" # folders only
expect "a.dat" sprite2bmp -q a.d
expect "--force --format --fps --frames" sprite2bmp --f
expect "2" sprite2bmp --animate --scale 2
expect "--indexed" sprite2bmp -f png --ind
expect "--animate" sprite2bmp --frames 0-7 --an # the list is no operand
expect "" sprite2bmp --frames ""
expect "a.dat frames low.pal" sprite2bmp --palettes low.pal ""
expect "--input" bmp2sprite --in
expect "--nearest" bmp2sprite a.dat low.pal low.pal --ne # options among the operands
expect "" bmp2sprite -- --ne
expect "frames" bmp2sprite -i ""
expect "--alpha-threshold" bmp2sprite --al
expect "--strict" bmp2sprite --nearest --st
expect "" bmp2sprite --alpha-threshold "" # a number, no file
expect "a.dat" bmp2sprite --nearest a.d
if ((failures > 0)); then exit 1; fi
echo "every completion as expected"
