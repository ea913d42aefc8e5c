#!/usr/bin/env bash
# Checks the engine's layering: every `#include "folder/..."` in a folder
# listed in LAYERS must name that folder or one the table allows it, and so
# must every library its CMakeLists.txt links. Prints each include or link
# that the table does not allow, with its file and line, and fails when there
# is any.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

declare -A allowed
folders=()
while IFS= read -r line; do
  line="${line%%#*}"
  [[ "$line" =~ ^([a-z_]+):(.*)$ ]] || continue
  folder="${BASH_REMATCH[1]}"
  folders+=("$folder")
  allowed[$folder]=" $folder ${BASH_REMATCH[2]} "
done < LAYERS

status=0
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file number text; do
    [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]] || continue
    target="${BASH_REMATCH[1]}"
    # Only the engine's folders are layered; other quoted paths are the
    # folder's own headers or generated ones.
    [[ -n "${allowed[$target]+x}" ]] || continue
    if [[ "${allowed[$folder]}" != *" $target "* ]]; then
      echo "$file:$number: $folder may not include $target (LAYERS): ${text#"${text%%[![:space:]]*}"}"
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.inc' \
             --include='*.l' --include='*.y' '^[[:space:]]*#[[:space:]]*include' "$folder" || true)
done

# The libraries' links follow the same table: a folder's CMakeLists.txt links
# only libraries of the folders it may include (the platform's libraries all
# belong to host).
library_folder() {
  case "$1" in
    brisvane_gx | brisvane_physics_kit | brisvane_sdlpad | brisvane_cmdline) echo host ;;
    brisvane_options) echo "" ;;
    *) echo "${1#brisvane_}" ;;
  esac
}
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r cmakelists; do
    # Every brisvane_ name after the first (the library being linked) on a
    # target_link_libraries line of a library of this folder.
    while IFS=: read -r number text; do
      read -r -a names <<<"$(grep -oE 'brisvane_[a-z_]+' <<<"$text" | tr '\n' ' ')"
      for name in "${names[@]:1}"; do
        target="$(library_folder "$name")"
        [[ -n "$target" && -n "${allowed[$target]+x}" ]] || continue
        if [[ "${allowed[$folder]}" != *" $target "* ]]; then
          echo "$cmakelists:$number: $folder may not link $name (LAYERS)"
          status=1
        fi
      done
    done < <(awk '/^[[:space:]]*target_link_libraries\(brisvane_/ { start = NR; text = "" }
                  start { text = text " " $0; if (index($0, ")")) { print start ":" text; start = 0 } }' "$cmakelists")
  done < <(find "$folder" -name CMakeLists.txt)
done

if [ "$status" -eq 0 ]; then echo "check-layers: every include and link of the engine's folders follows LAYERS"; fi
exit "$status"
