#!/usr/bin/env bash
# Starts a new demo project on zarn: copies templates/demo into DIR with the
# demo's name filled in, adds a song and a picture our tools made, and says
# how to build it against an installed zarn.
#
# Usage: bash scripts/new-demo.sh DIR [PREFIX]
#   DIR     a new or empty folder; anything else is refused, never written to
#   PREFIX  where zarn is installed (default ~/zarn)
set -euo pipefail

zarn=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
template=$zarn/templates/demo

refuse() {
  echo "new-demo.sh: $1" >&2
  exit 1
}

[ $# -ge 1 ] && [ $# -le 2 ] && [ -n "$1" ] || refuse "usage: bash scripts/new-demo.sh DIR [PREFIX]"
dir=$1
prefix=${2:-$HOME/zarn}

# A link could lead the files anywhere; a folder with anything in it may hold
# the user's work.
[ -L "$dir" ] && refuse "$dir is a symbolic link; give a new folder"
if [ -e "$dir" ]; then
  [ -d "$dir" ] || refuse "$dir exists and is not a folder"
  [ -z "$(ls -A "$dir")" ] || refuse "$dir is not empty; give a new or empty folder"
else
  mkdir -p "$(dirname "$dir")"
  mkdir "$dir" || refuse "cannot make $dir"
fi
dir=$(cd "$dir" && pwd)
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac

# The folder's name, made a CMake target name.
name=$(basename "$dir" | sed 's/[^A-Za-z0-9_]/_/g')
case $name in
  [A-Za-z]*) ;;
  *) name=demo_$name ;;
esac
case $name in
  all | clean | help | install | test | package | zarn) name=${name}_demo ;;
esac

# sed replacement text: escape what sed would read as its own.
quote() { printf '%s' "$1" | sed 's/[\\&|]/\\&/g'; }

fill() {
  sed -e "s|@NAME@|$(quote "$name")|g" -e "s|@ZARN@|$(quote "$zarn")|g" \
      -e "s|@PREFIX@|$(quote "$prefix")|g" -e "s|@DIR@|$(quote "$dir")|g" "$template/$1" > "$dir/$1"
}

set -o noclobber
for file in CMakeLists.txt main.cpp demo_tracks.h demo_tracks.cpp README.md; do
  fill "$file"
done
mkdir "$dir/assets"
cp "$template/assets/song.ogg" "$dir/assets/song.ogg"
cp "$zarn/assets/pelko.png" "$dir/assets/face.png"

cat <<END
Wrote the demo $name in $dir. Build and run it:
  cd '$dir'
  cmake -S . -B build -DCMAKE_PREFIX_PATH='$prefix' && cmake --build build && ./build/$name
README.md there says how to edit it live, record it and make its page.
END
