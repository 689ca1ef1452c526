#!/usr/bin/env bash
# The built LV2 bundle as LV2's own tools see it: its Turtle validates
# against the LV2 schemas (lv2_validate, from lv2-dev) with no error, and
# jalv, a real LV2 host, drives AMOUNT and the bypass switch as control ports
# and restores them from a saved state. Exits 77 (skipped) when a tool is
# missing, and says which.
#   check-bundle.sh validate BUNDLE
#   check-bundle.sh jalv BUNDLE URI
set -uo pipefail

mode="$1"
bundle="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

case "$mode" in
validate)
    command -v lv2_validate > /dev/null || skip "lv2_validate is not installed (Debian package lv2-dev)"
    [ -f /usr/lib/lv2/core.lv2/lv2core.ttl ] || skip "the LV2 schemas are not installed (Debian package lv2-dev)"
    out=$(lv2_validate "$bundle"/*.ttl 2>&1)
    echo "$out" | tail -5
    echo "$out" | grep -q "^Found 0 errors" || fail "lv2_validate reports errors in $bundle"
    # The class and the project facts hosts show.
    grep -q "lv2:EQPlugin" "$bundle/dsp.ttl" || fail "no plug-in class"
    grep -q "doap:license <" "$bundle/dsp.ttl" || fail "no licence"
    grep -q "lv2:minorVersion [0-9]" "$bundle/dsp.ttl" && grep -q "lv2:microVersion [0-9]" "$bundle/dsp.ttl" \
        || fail "no LV2 version"
    description=$(grep -o 'doap:description "[^"]*"' "$bundle/dsp.ttl" | head -1)
    [ ${#description} -gt 60 ] || fail "no description beyond the name: $description"
    # Hosts that drive control ports find AMOUNT in percent and the bypass switch.
    grep -q 'lv2:symbol "amount"' "$bundle/dsp.ttl" && grep -q "units:unit units:pc" "$bundle/dsp.ttl" \
        || fail "no AMOUNT control port in percent"
    grep -q "lv2:designation lv2:enabled" "$bundle/dsp.ttl" || fail "no bypass designation"
    echo "lv2_validate: 0 errors"
    ;;
jalv)
    uri="$3"
    command -v jalv > /dev/null || skip "jalv is not installed (Debian package jalv)"
    command -v jackd > /dev/null || skip "jackd is not installed (Debian package jackd2)"
    scratch=$(mktemp -d)
    server="solivan-lv2-$$"
    cleanup() {
        [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2> /dev/null && wait "$jack_pid" 2> /dev/null
        rm -rf "$scratch"
    }
    trap cleanup EXIT
    jackd -n "$server" -r -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
    jack_pid=$!
    export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
    mkdir -p "$scratch/lv2"
    ln -s "$(cd "$bundle" && pwd)" "$scratch/lv2/"
    export LV2_PATH="$scratch/lv2:/usr/lib/lv2"
    export HOME="$scratch"
    for _ in $(seq 50); do
        jack_lsp > /dev/null 2>&1 && break
        sleep 0.1
    done

    # A state as an LV2 host saves it: the plug-in's control ports beside
    # its own state (none here: the ports alone must restore).
    state="$scratch/state.lv2"
    mkdir -p "$state"
    cat > "$state/manifest.ttl" << TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> .
TTL
    cat > "$state/state.ttl" << TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ;
    lv2:port [ lv2:symbol "amount" ; pset:value 60.0 ] , [ lv2:symbol "enabled" ; pset:value 0.0 ] .
TTL

    run_jalv() {
        # Commands on standard input, one pause after each so the audio
        # thread runs in between, then end of input closes jalv.
        local args=("$@")
        { for command in "${commands[@]}"; do echo "$command"; sleep 0.5; done; } \
            | timeout 30 jalv -n "solivan-test-$$" "${args[@]}" "$uri" 2>&1
    }

    commands=("controls")
    restored=$(run_jalv -l "$state")
    echo "$restored" | grep -q "^> *amount = 60\.0\|^amount = 60\.0" || fail "jalv -l does not read AMOUNT 60 back: $restored"
    echo "$restored" | grep -q "enabled = 0\.0" || fail "jalv -l does not read the bypass back: $restored"

    commands=("set amount 42.5" "controls")
    driven=$(run_jalv -c amount=10)
    echo "$driven" | grep -q "amount = 42\.5" || fail "jalv's set does not reach AMOUNT: $driven"
    echo "jalv: AMOUNT and the bypass switch restored and set as control ports"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
