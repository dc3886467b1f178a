#!/bin/sh
# Renders the pictures in the README, one of each kind of graph that --dot
# writes, laid out by Graphviz: an AVL tree (dot-avl.svg), the two trees of a
# rewrite (dot-rewrite.svg) and an AVL tree that turns repeated values away
# (dot-repeats.svg).
#
#   docs/render_example.sh [BINDIR [OUTDIR [DOT]]]
#
# BINDIR holds the built programs, by default build/default/bin of this source
# tree (what `cmake --workflow --preset default` builds); OUTDIR defaults to
# docs/, DOT to the dot found on the PATH. The end-to-end tests render them
# again and compare, so a picture left behind by a change to the graphs is
# noticed. README shows the same commands beside the pictures.
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$docs/../build/default/bin}
outdir=${2:-$docs}
dot=${3:-dot}

# render PROGRAM INPUT FILE
render() {
  if [ ! -x "$bin/$1" ]; then
    echo "render_example.sh: no program $1 in $bin: build it first (cmake --workflow --preset default)," \
      "or name the folder that holds it" >&2
    exit 2
  fi
  # Into files of their own first, so that a failed run leaves no half picture.
  echo "$2" | "$bin/$1" --dot > "$outdir/$3.dot"
  "$dot" -Tsvg "$outdir/$3.dot" > "$outdir/$3.new"
  mv "$outdir/$3.new" "$outdir/$3"
  rm "$outdir/$3.dot"
}

render digit-avl-drawn "12 7 21 45 3 88 30 0" dot-avl.svg
render bst-prefix-drawn "7 5 3 8 1 4 9 6" dot-rewrite.svg
render value-avl-deepest "5 3 8 3 5 9 1 8 0" dot-repeats.svg
