#!/bin/sh
# Renders docs/dot-example.svg, the picture in the README: the graph that
# digit-avl-drawn --dot writes for an example list, laid out by Graphviz.
#
#   docs/render_example.sh BINDIR [OUTPUT [DOT]]
#
# BINDIR holds the built programs (build/default/bin); OUTPUT defaults to
# docs/dot-example.svg, DOT to the dot found on the PATH. The end-to-end
# tests render it again and compare, so a picture left behind by a change to
# the graphs is noticed.
set -eu
bin=${1:?usage: render_example.sh BINDIR [OUTPUT [DOT]]}
output=${2:-$(dirname "$0")/dot-example.svg}
dot=${3:-dot}
echo "12 7 21 45 3 88 30 0" | "$bin/digit-avl-drawn" --dot | "$dot" -Tsvg > "$output"
