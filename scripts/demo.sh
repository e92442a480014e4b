#!/usr/bin/env bash
# Builds the suite and runs each program on the bundled example captures in
# scratch/demo, showing what each one said and every file it wrote.
#
#   scripts/demo.sh
#
# The programs are driven from a pipe, as a script would drive them, so
# their screen output is plain text. Output files are DOS text (CR LF);
# the CRs are hidden in the listing below.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The tests are not needed here, nor GoogleTest (scripts/test.sh builds
# them in the same build again).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELEMETRY_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$jobs" --target orbtab valtab flagdump retitle orbsift tabplot \
  satdb kissrec >/dev/null
bin="$root/build/bin"

demo="$root/scratch/demo"
rm -rf "$demo"
mkdir -p "$demo"

section() { printf '\n==== %s ====\n' "$*"; }
show() {
  for f in "$@"; do
    printf -- '---- %s ----\n' "$f"
    tr -d '\r' <"$f"
  done
}
# run DIR LABEL INPUT PROGRAM ARGS...: pipes INPUT into the program in DIR
# and shows its screen text and exit code.
run() {
  local dir=$1 label=$2 input=$3
  shift 3
  local rc=0
  (cd "$dir" && printf '%b' "$input" | "$bin/$@" >"$demo/$label.screen" 2>&1) || rc=$?
  printf -- '---- screen of: %s (exit code %d) ----\n' "$*" "$rc"
  # Bells are shown as <BEL> so that the listing stays quiet.
  sed 's/\x07/<BEL>/g' "$demo/$label.screen"
}

# The tables: one directory holding every example capture and the
# coefficient files.
tables="$demo/tables"
mkdir -p "$tables"
cp examples/*.RAW examples/PACCOEF examples/LUCOEF examples/WEBCOEF examples/DOVE \
  "$tables"

section "FLAGDUMP: the status bytes of a PACSAT pass"
run "$tables" flagdump 'PA920419.RAW\nPA_STAT.TXT\n' flagdump
show "$tables/PA_STAT.TXT"

section "ORBTAB: Whole Orbit Data, space, comma and tab delimited"
run "$tables" orbtab-space 'PA920419.RAW\nPA_WOD.TXT\n' orbtab
run "$tables" orbtab-comma 'PA920419.RAW\nPA_WOD.CSV\n' orbtab /c
run "$tables" orbtab-tab 'LU920420.RAW\nLU_WOD.TAB\n' orbtab /t
show "$tables/PA_WOD.TXT" "$tables/PA_WOD.CSV" "$tables/LU_WOD.TAB"

section "VALTAB: all telemetry channels, comma and tab delimited; three chosen channels"
# Key 1 takes all channels. Key 2 opens the channel menu, where A and D
# (the channels' first characters) pick channels 0A and 0D, Down Down
# Enter the channel two below 0D, and End Enter chooses DONE.
run "$tables" valtab-all 'PA920419.RAW\nPA_TLM.CSV\n1' valtab /c
run "$tables" valtab-dove 'DO920421.RAW\nDO_TLM.TAB\n1' valtab /t
run "$tables" valtab-some 'WE920422.RAW\nWE_TLM.TXT\n2AD\0P\0P\r\0O\r' valtab
show "$tables/PA_TLM.CSV" "$tables/DO_TLM.TAB" "$tables/WE_TLM.TXT"

section "The logs of the three table programs"
show "$tables/FLAGDUMP.LOG" "$tables/ORBTAB.LOG" "$tables/VALTAB.LOG"

section "TABPLOT: the tables as pictures"
# Each table beside its picture (the name's extension made .SVG); the comma
# form of the PACSAT WOD table would take the same name, so it gets one.
plot() {
  local rc=0
  (cd "$tables" && "$bin/tabplot" "$@" >"$demo/tabplot.screen" 2>&1) || rc=$?
  printf -- '---- tabplot %s (exit code %d) ----\n' "$*" "$rc"
  cat "$demo/tabplot.screen"
}
plot PA_WOD.TXT
plot PA_WOD.CSV PA_WOD_C.SVG
plot LU_WOD.TAB
plot PA_TLM.CSV
plot --channels '+5 Volt Bus,8.5V BUS' WE_TLM.TXT
plot --channels '+Z Array V,S Band Tx Temp,S Band Tx I' DO_TLM.TAB
plot PA_STAT.TXT
(cd "$tables" && ls -l ./*.SVG | awk '{print $5, $NF}')

section "RETITLE: archive names for the captures of one extension"
archive="$demo/archive"
mkdir -p "$archive"
cp examples/*.RAW "$archive"
printf 'before: %s\n' "$(cd "$archive" && ls | tr '\n' ' ')"
run "$archive" retitle '' retitle RAW
printf 'after:  %s\n' "$(cd "$archive" && ls | tr '\n' ' ')"
show "$archive/RETITLE.LOG"

section "ORBSIFT: the captures that hold WOD, filed by satellite"
run "$archive" orbsift '' orbsift
(cd "$archive" && find WOD -type f | sort)
for sum in "$archive"/WOD/*/*.SUM; do show "$sum"; done
show "$archive/ORBSIFT.LOG"

section "SATDB: every example pass in one archive, one channel out of it"
mission="$demo/mission"
mkdir -p "$mission"
cp examples/* "$mission"
(cd "$mission" && "$bin/satdb" import --station W1AW . && "$bin/satdb" list &&
  "$bin/satdb" export --sat PACSAT --channels 'Bat 1 V,Bat 2 V' | sed -n 1,4p &&
  "$bin/satdb" export --sat PACSAT --channels 'Bat 1 V,Bat 2 V' |
  "$bin/tabplot" - PA_BAT.SVG && ls -l PA_BAT.SVG | awk '{print $5, $NF}') 2>&1

printf '\nAll files are in %s\n' "$demo"
