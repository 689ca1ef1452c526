#!/usr/bin/env bash
# The main job without a DAW: matches the demo clip to the built-in profile
# with the solivan tool (same engine as the plug-in) and prints the
# correction table, then the readouts of the matched file.
# Needs a build (scripts/build); run from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=build/bin/solivan
clip=$(scripts/make_demo_clip build/demo/bright-wide.wav)
matched=build/demo/bright-wide-matched.wav

echo "== solivan match $clip $matched"
"$tool" match "$clip" "$matched" --amount 100
echo
echo "== readouts of the matched file (what is left to correct):"
"$tool" analyse "$matched" | tail -n 1
