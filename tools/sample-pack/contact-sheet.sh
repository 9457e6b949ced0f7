#!/usr/bin/env bash
# contact-sheet.sh PACK OUT_DIR: every sheet of a pack as one row of its 16 frames at the
# player's 160 px, on a light and on a dark ground, to look at the animation without the player.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 PACK OUT_DIR" >&2; exit 2; }
pack=$1 out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
unzip -q -o "$pack" 'sprites/*' -d "$work"

rows=()
for sheet in idle walking sleeping dragging actions/wave actions/jump actions/dance; do
  png="$work/sprites/$sheet.png"
  [[ -f $png ]] || continue
  name=${sheet#actions/}
  /usr/bin/convert "$png" -crop 4x4@ +repage -resize 160x160 "$work/$name-%02d.png"
  rows+=("$name")
done

for ground in light:'#f2efe8' dark:'#1f2430'; do
  label=${ground%%:*} colour=${ground#*:}
  strips=()
  for name in "${rows[@]}"; do
    /usr/bin/montage "$work/$name"-??.png -tile 16x1 -geometry 160x160+4+4 -background "$colour" "$work/$label-$name.png"
    strips+=("$work/$label-$name.png")
  done
  /usr/bin/convert "${strips[@]}" -background "$colour" -append "$out/contact-$label.png"
done
echo "$out/contact-light.png $out/contact-dark.png"
