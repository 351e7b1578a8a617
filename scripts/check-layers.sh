#!/usr/bin/env bash
# The program's layers, top to bottom: app → controller → roll and speech → platform.
# A source file may include headers of its own layer and of the layers below it only;
# roll and speech never include each other. The spreadsheet readers (sheets/) build on
# roll and platform and are a plugin the program loads when it reads a workbook, so no
# layer includes them. Prints every include that breaks this, as file:line, and fails if
# there is one. The tests, benchmarks and fuzzers may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([platform]=0 [roll]=1 [speech]=1 [sheets]=2 [controller]=2 [app]=3)
# Folders no other layer may include: those of the tree that are no layer, and the plugin.
outside=(tests bench fuzz sheets)

offences=0
for layer in app controller sheets roll speech platform; do
  [ -d "$layer" ] || continue # a layer not written yet
  while IFS= read -r -d '' file; do
    number=0
    while IFS= read -r line; do
      number=$((number + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
      included=${BASH_REMATCH[1]}
      # A path relative to the file ("../roll/X.h") counts as the folder it reaches.
      if [[ $included == ../* || $included == ./* ]]; then
        included=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
      fi
      [[ $included == */* ]] || continue # a header beside the file or generated for it
      target=${included%%/*}
      allowed=no
      if [ "$target" = "$layer" ]; then
        allowed=yes
      elif printf '%s\n' "${outside[@]}" | grep -qx -- "$target"; then
        allowed=no
      elif [ -n "${rank[$target]+set}" ]; then
        [ "${rank[$target]}" -lt "${rank[$layer]}" ] && allowed=yes
      else
        allowed=yes # a system or library header such as <QtCore/QString>
      fi
      if [ $allowed = no ]; then
        echo "$file:$number: $layer/ includes $target/: ${line#"${line%%[![:space:]]*}"}"
        offences=$((offences + 1))
      fi
    done <"$file"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 | sort -z)
done

if [ $offences -gt 0 ]; then
  echo "$offences include(s) reach a layer above or beside their own (app → controller → roll, speech → platform)" >&2
  exit 1
fi
echo "layers: every include stays in its own layer or reaches one below"
