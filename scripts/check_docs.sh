#!/usr/bin/env bash
# Checks the documentation; any breach fails:
#  - every relative link of README.md and docs/*.md leads to a file or a
#    directory of the tree, and a link with #anchor to a heading of the
#    Markdown file it names (headings as GitHub turns them into anchors);
#  - README.md stays under 200 lines;
#  - every manual page docs/man/*.1 is clean under groff -ww -z: no
#    warning, no error (-man, or -mdoc for a page that starts with .Dd).
# Links in code (indented blocks, fenced blocks, `spans`) are not links.
#
#   scripts/check_docs.sh
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
breach() {
  echo "$*" >&2
  failed=1
}

# The link targets of a Markdown file, one "LINE TARGET" a line.
links() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^$/ { in_code = 0; next }
    /^(    |\t)/ { next }
    {
      # What stands outside `code spans`, which may run over lines.
      visible = ""
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "`") { in_code = !in_code; continue }
        if (!in_code) visible = visible c
      }
      while (match(visible, /\]\([^) ]+\)/)) {
        print NR, substr(visible, RSTART + 2, RLENGTH - 3)
        visible = substr(visible, RSTART + RLENGTH)
      }
    }' "$1"
}

# The anchors of a Markdown file's headings, one a line: lower case,
# spaces made hyphens, everything but letters, digits, hyphens and
# underscores dropped; a repeated one gets -1, -2 ...
anchors() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / {
      text = $0
      sub(/^#+ +/, "", text)
      sub(/ +#* *$/, "", text)
      text = tolower(text)
      gsub(/ /, "-", text)
      gsub(/[^a-z0-9_-]/, "", text)
      if (text in seen) {
        n = seen[text]++
        print text "-" n
      } else {
        seen[text] = 1
        print text
      }
    }' "$1"
}

pages=(README.md docs/*.md)
checked=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  while read -r line target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$page
    else
      file=$dir/$path
      if [ ! -e "$file" ]; then
        breach "$page:$line: $target: no such file"
        continue
      fi
    fi
    if [ -n "$anchor" ]; then
      case $file in
        *.md)
          anchors "$file" | grep -qxF -- "$anchor" ||
            breach "$page:$line: $target: no heading with that anchor"
          ;;
      esac
    fi
  done < <(links "$page")
done
echo "links: $checked relative links in ${#pages[@]} pages"

lines=$(wc -l <README.md)
if [ "$lines" -ge 200 ]; then
  breach "README.md: $lines lines, not under 200"
else
  echo "README.md: $lines lines"
fi

if ! command -v groff >/dev/null; then
  breach "groff is missing (Debian: apt-get install groff-base)"
else
  shopt -s nullglob
  man_pages=(docs/man/*.1)
  clean=0
  for man_page in "${man_pages[@]}"; do
    macros=-man
    first=$(grep -m1 '^\.[A-Za-z]' "$man_page" || true)
    case $first in
      .Dd*) macros=-mdoc ;;
    esac
    if ! report=$(groff -ww -z "$macros" "$man_page" 2>&1) || [ -n "$report" ]; then
      breach "$man_page: not clean under groff -ww -z $macros:"
      [ -z "$report" ] || echo "$report" >&2
    else
      clean=$((clean + 1))
    fi
  done
  echo "manual pages: $clean of ${#man_pages[@]} clean under groff -ww -z"
fi

exit "$failed"
