#!/usr/bin/env bash
# Checks the shape of the tree; any breach fails:
#  - includes run downward only. The layers of core/, lowest first:
#      process, calendar   (neither includes the other)
#      files
#      capture, calib      (neither includes the other)
#      console
#      run
#    A folder of core/ includes its own headers and those of lower layers,
#    nothing of the programs' folders. plot/ includes core/files,
#    core/calendar and core/process only. The programs' folders (wod, tlm,
#    status, sift, rename), tools/, tests/ and fuzz/ stand above all.
#  - no call of exit or quick_exit under core/ (atexit and _exit are
#    fine): a run ends by returning from main.
#  - no folder holds more than a quarter of the C++ lines outside tests/
#    and fuzz/ in its own files (its subfolders are counted apart).
#
#   scripts/check_layers.sh [--pending FILE]...
#
# A breach in a FILE named --pending is shown but does not fail: for a
# file whose fix is on its way from another branch.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A pending=()
while [ $# -gt 0 ]; do
  case $1 in
    --pending)
      [ $# -ge 2 ] || set -- --usage
      pending[$2]=1
      shift 2
      ;;
    *)
      echo "usage: scripts/check_layers.sh [--pending FILE]..." >&2
      exit 64
      ;;
  esac
done

# Tracked files and new ones not ignored, so that a check before a commit
# sees what the commit will hold.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard \
  '*.cc' '*.h' | sort -u)
failed=0

# One breach of FILE, told on stderr; it fails the check unless FILE is
# pending.
breach() {
  local file=$1
  shift
  if [ -n "${pending[$file]+set}" ]; then
    echo "$* (pending)" >&2
  else
    echo "$*" >&2
    failed=1
  fi
}

declare -A rank=([process]=0 [calendar]=0 [files]=1 [capture]=2 [calib]=2
  [console]=3 [run]=4)

# The folder of core/ a path stands in ("files" for core/files/x.h), or
# nothing.
core_layer() {
  local rest=${1#core/}
  if [ "$rest" != "$1" ] && [[ $rest == */* ]]; then echo "${rest%%/*}"; fi
}

includes=0
for file in "${sources[@]}"; do
  case $file in
    core/*) ;;
    plot/*) ;;
    *) continue ;;
  esac
  from=$(core_layer "$file")
  if [[ $file == core/* ]] && [ -z "${rank[$from]+set}" ]; then
    breach "$file" "$file: core/$from is not a known layer"
    continue
  fi
  while IFS=: read -r line target; do
    includes=$((includes + 1))
    to=$(core_layer "$target")
    bad=""
    if [[ $file == plot/* ]]; then
      case $target in
        plot/* | core/files/* | core/calendar/* | core/process/*) ;;
        *) bad="plot/ includes core/files, core/calendar, core/process only" ;;
      esac
    elif [ -z "$to" ]; then
      bad="core/ includes nothing above it"
    elif [ -z "${rank[$to]+set}" ]; then
      bad="core/$to is not a known layer"
    elif [ "$to" != "$from" ] && ((rank[$to] >= rank[$from])); then
      bad="core/$from may not include core/$to"
    fi
    if [ -n "$bad" ]; then
      breach "$file" "$file:$line: includes $target: $bad"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done
echo "includes: $includes checked in core/ and plot/"

# Comments and the contents of strings set aside; exit( or quick_exit(
# not part of a longer name (atexit, _exit).
exits=0
for file in "${sources[@]}"; do
  [[ $file == core/* ]] || continue
  while IFS=: read -r line text; do
    breach "$file" "$file:$line: calls exit or quick_exit under core/: $text"
    exits=$((exits + 1))
  done < <(sed 's|//.*||; s/"\([^"\\]\|\\.\)*"/""/g' "$file" |
    grep -n -E '(^|[^A-Za-z0-9_])(quick_)?exit[[:space:]]*\(' || true)
done
((exits > 0)) || echo "exit: no call of exit or quick_exit under core/"

# Lines of each folder's own files, against those of all folders.
read -r total largest share < <(
  for file in "${sources[@]}"; do
    case $file in tests/* | fuzz/*) continue ;; esac
    dir=$(dirname "$file")
    echo "$dir $(wc -l <"$file")"
  done | awk '{ lines[$1] += $2; total += $2 }
    END {
      for (d in lines) if (lines[d] > most) { most = lines[d]; name = d }
      printf "%d %s %d\n", total, name, most
    }')
if ((share * 4 > total)); then
  breach "$largest/" \
    "size: $largest/ holds $share of $total C++ lines, more than a quarter"
else
  echo "size: the largest folder, $largest/, holds $share of $total C++ lines"
fi

exit "$failed"
