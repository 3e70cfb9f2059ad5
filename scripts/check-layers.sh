#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own. Lower folders are
# the ones every higher folder may use; folders of one rank may use each other.
#   app > shell > reports > posting > slips > entry, print > common > ui, dao > runtime
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

rank() {
  case "$1" in
    runtime) echo 0 ;;
    dao|ui) echo 1 ;;
    common) echo 2 ;;
    entry|print) echo 3 ;;
    slips) echo 4 ;;
    posting) echo 5 ;;
    reports) echo 6 ;;
    shell) echo 7 ;;
    app) echo 8 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  own=${file#"$src"/}; own=${own%%/*}
  r=$(rank "$own")
  if [ "$r" -lt 0 ]; then
    echo "$file: folder '$own' has no place in the layering" >&2; bad=1; continue
  fi
  while IFS= read -r inc; do
    folder=${inc%%/*}
    ir=$(rank "$folder")
    [ "$ir" -lt 0 ] && continue
    if [ "$ir" -gt "$r" ] || { [ "$own" = dao ] && [ "$folder" = ui ]; } || { [ "$own" = ui ] && [ "$folder" = dao ]; }; then
      echo "$file: includes \"$inc\" from a folder above '$own'" >&2; bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$bad" -ne 0 ]; then
  echo "layering check failed" >&2; exit 1
fi
echo "layering: every include points down"
