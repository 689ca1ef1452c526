#!/usr/bin/env bash
# The standard and the precise solve side by side: each fixture is matched to
# the built-in profile both ways, and the tool's own band analysis of each
# output gives its distance to the profile's targets (rms over the measured
# bands, tone and width) and its peak.
# Fixtures: stereo pink noise band-limited like a master and shaped bright,
# and dark, and the demo clip (scripts/make_demo_clip).
# Needs a build (scripts/build) and sox; run from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=build/bin/solivan
if [ ! -x "$tool" ]; then
    echo "no $tool: build first (scripts/build)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pink() {
    sox -R -n -r 44100 -b 24 -c 2 "$work/$1.wav" synth 10 pinknoise pinknoise \
        remix 1v0.8,2v0.2 1v0.2,2v0.8 "${@:2}" gain -n -6 2>/dev/null
}
pink bright highpass 45 highpass 45 lowpass 8000 lowpass 8000 bass -4 200 treble +4 2500
pink dark highpass 40 highpass 40 lowpass 5000 bass +3 150
scripts/make_demo_clip "$work/demo.wav" >/dev/null

# Distances over every measured band, and over the bands whose request lies
# within the 12 dB limit (the others stay short of the target whatever the
# solve).
distance() {
    python3 - "$1" "$2" <<'PY'
import json, math, sys
source = json.load(open(sys.argv[1]))["bands"]
out = json.load(open(sys.argv[2]))["bands"]
def rms(bands):
    bands = [b for b in bands if out[b]["valid"]]
    return math.sqrt(sum((out[b]["sourceDb"] - out[b]["targetDb"]) ** 2 for b in bands) / max(1, len(bands)))
reach = [b for b in range(28) if source[b]["valid"] and abs(source[b]["targetDb"] - source[b]["sourceDb"]) <= 12]
print("%.2f %.2f %d" % (rms(range(28)), rms(reach), len(reach)))
PY
}

printf '%-8s %-9s %9s %14s %9s %10s\n' fixture solve "tone dB" "within reach" "width dB" "peak dBFS"
for fixture in bright dark demo; do
    "$tool" analyse "$work/$fixture.wav" --json >"$work/$fixture.json"
    for solve in standard precise; do
        line=$("$tool" match "$work/$fixture.wav" "$work/$fixture-$solve.wav" --solve "$solve" | grep '^result: ')
        # result: T dB from the profile's tone, W dB from its width; peak P dBFS, true peak ...
        read -r width peak <<<"$(echo "$line" | sed -E 's/^.* ([-0-9.]+) dB from its width; peak ([-0-9.]+) dBFS.*$/\1 \2/')"
        "$tool" analyse "$work/$fixture-$solve.wav" --json >"$work/$fixture-$solve.json"
        read -r tone reach bands <<<"$(distance "$work/$fixture.json" "$work/$fixture-$solve.json")"
        printf '%-8s %-9s %9s %8s (%2s) %9s %10s\n' "$fixture" "$solve" "$tone" "$reach" "$bands" "$width" "$peak"
        eval "${solve}_tone=$tone ${solve}_reach=$reach"
    done
    awk -v s="$standard_tone" -v p="$precise_tone" -v rs="$standard_reach" -v rp="$precise_reach" -v f="$fixture" \
        'BEGIN { printf "%-8s precise is %.0f %% closer in tone (%.0f %% within reach)\n", f, 100 * (s - p) / s, 100 * (rs - rp) / rs }'
done
