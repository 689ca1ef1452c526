#!/usr/bin/env bash
# check-deb.sh CPACK CPACK_CONFIG VERSION ARCH BUNDLED_KITS_DIR KIND DEV_PUBLIC DEV_PRIVATE
# Packs the built project with cpack into a scratch folder and checks the
# package: its name, its control fields, the exact list of files it installs,
# their modes, the unpacked solivan tool, what the package says about kits
# for its KIND (development or release), and lintian.
set -euo pipefail
cpack=$1 config=$2 version=$3 arch=$4 bundled=$5 kind=$6 dev_public=$7 dev_private=$8

scratch=$(mktemp -d /tmp/solivan-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" --config "$config" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/solivan_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = solivan ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Versioned library dependencies come from dpkg-shlibdeps; the X11 ones that
# JUCE opens at run time, and libcurl that the store opens, are listed by hand.
for lib in 'libc6 (>=' 'libstdc++6 (>=' 'libfreetype6 (>=' 'libcurl4 (>=' libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# Hosts and package managers that look for "any LV2 plug-in" find it.
[[ ", $(field Provides), " == *", lv2-plugin, "* ]] || fail "Provides lacks lv2-plugin: $(field Provides)"

root="$scratch/root"
dpkg -x "$deb" "$root"
expected=$(sort <<LIST
./usr/bin/solivan
./usr/bin/solivan-standalone
./usr/lib/lv2/SOLIVAN.lv2/dsp.ttl
./usr/lib/lv2/SOLIVAN.lv2/libSOLIVAN.so
./usr/lib/lv2/SOLIVAN.lv2/manifest.ttl
./usr/lib/lv2/SOLIVAN.lv2/ui.ttl
./usr/lib/vst3/SOLIVAN.vst3/Contents/x86_64-linux/SOLIVAN.so
./usr/share/applications/solivan-standalone.desktop
.${bundled}/solivan-demo.vkit
./usr/share/doc/solivan/changelog.gz
./usr/share/doc/solivan/copyright
./usr/share/icons/hicolor/scalable/apps/solivan.svg
./usr/share/man/man1/solivan.1.gz
./usr/share/man/man1/solivan-standalone.1.gz
LIST
)
actual=$(cd "$root" && find . -type f -o -type l | sort)
[ "$actual" = "$expected" ] || fail "files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual"))"

# Programs are executable; plug-ins and data are not; nothing is writable by others.
for f in usr/bin/solivan usr/bin/solivan-standalone; do
    [ "$(stat -c %a "$root/$f")" = 755 ] || fail "$f has mode $(stat -c %a "$root/$f")"
done
while read -r f; do
    [ "$(stat -c %a "$root/$f")" = 644 ] || fail "$f has mode $(stat -c %a "$root/$f")"
done < <(cd "$root" && find . -type f ! -path './usr/bin/*')

# The LV2 description names an https:// plug-in and a maker's address that
# is an IRI (a bare address would resolve inside the bundle).
grep -q '^<https://' "$root/usr/lib/lv2/SOLIVAN.lv2/manifest.ttl" || fail "manifest.ttl names no https:// plug-in"
uri=$(grep -m1 -o '^<https://[^>:]*>' "$root/usr/lib/lv2/SOLIVAN.lv2/manifest.ttl")
grep -q 'foaf:mbox <mailto:' "$root/usr/lib/lv2/SOLIVAN.lv2/dsp.ttl" || fail "dsp.ttl has no mailto: maker's address"

# The unpacked tool runs (with a home of its own), reads its bundled kits
# where the package puts them, and accepts the packaged demo kit.
home="$scratch/home"
mkdir -p "$home"
run() { env HOME="$home" XDG_CONFIG_HOME="$home/.config" "$root/usr/bin/solivan" "$@"; }
info=$(run info) || fail "solivan info"
[[ "$info" == *"SOLIVAN $version"* ]] || fail "solivan info: $info"
[[ "$info" == *"bundled kits: $bundled"* ]] || fail "solivan info does not read kits from $bundled: $info"
[[ "$info" == *"LV2 $uri"* ]] || fail "solivan info names another LV2 URI than the manifest's $uri: $info"
verified=$(run kit verify "$root$bundled/solivan-demo.vkit") || fail "the packaged demo kit does not verify: $verified"

# What the package calls its kits. The development key's private half is in
# the repository, so a package that trusts it is plainly a development build
# (its version says ~dev) and never calls a kit official; a release package
# does not trust that key at all. The plug-ins and the tool carry the same
# key, and no file carries the development private key.
dev_key=$(tr -d '[:space:]' < "$dev_public")
dev_secret=$(tr -d '[:space:]' < "$dev_private" | cut -d, -f1)
binaries=(usr/bin/solivan usr/bin/solivan-standalone usr/lib/vst3/SOLIVAN.vst3/Contents/x86_64-linux/SOLIVAN.so
          usr/lib/lv2/SOLIVAN.lv2/libSOLIVAN.so)
if [ "$kind" = development ]; then
    [[ "$version" == *~dev ]] || fail "a development package's version $version does not say ~dev"
    [ "$verified" = "SOLIVAN Demo 1.0.0 is a development kit" ] || fail "solivan kit verify: $verified"
    [[ "$info" == *"a development build"* ]] || fail "solivan info does not say it is a development build: $info"
    for f in "${binaries[@]}"; do
        grep -qF "$dev_key" "$root/$f" || fail "$f does not trust the development key like the tool"
    done
else
    [[ "$version" != *~* ]] || fail "a release package's version $version"
    [ "$verified" = "SOLIVAN Demo 1.0.0 is an official kit" ] || fail "solivan kit verify: $verified"
    for f in "${binaries[@]}"; do
        ! grep -qF "$dev_key" "$root/$f" || fail "$f of a release package trusts the development key"
    done
fi
! grep -rqF "$dev_secret" "$root" || fail "a file of the package holds the development private key"

# Every binary binds its symbols at load time (lintian's bindnow), and the
# plug-ins show hosts their entry points only.
for f in usr/bin/solivan usr/bin/solivan-standalone usr/lib/lv2/SOLIVAN.lv2/libSOLIVAN.so \
         usr/lib/vst3/SOLIVAN.vst3/Contents/x86_64-linux/SOLIVAN.so; do
    readelf -d "$root/$f" | grep -q 'FLAGS.*BIND_NOW' || fail "$f is not linked with -z now"
    readelf -l "$root/$f" | grep -q GNU_RELRO || fail "$f has no read-only relocations"
done
exports() { nm -D --defined-only "$root/$1" | awk '{ print $3 }' | sort | tr '\n' ' '; }
[ "$(exports usr/lib/lv2/SOLIVAN.lv2/libSOLIVAN.so)" = "lv2_descriptor lv2ui_descriptor " ] \
    || fail "the LV2 binary exports more than its descriptors: $(exports usr/lib/lv2/SOLIVAN.lv2/libSOLIVAN.so)"
[ "$(exports usr/lib/vst3/SOLIVAN.vst3/Contents/x86_64-linux/SOLIVAN.so)" = "GetPluginFactory ModuleEntry ModuleExit " ] \
    || fail "the VST3 module exports more than its entry points: $(exports usr/lib/vst3/SOLIVAN.vst3/Contents/x86_64-linux/SOLIVAN.so)"
# The packaged LV2 description validates (where the schemas are installed).
if command -v lv2_validate >/dev/null && [ -f /usr/lib/lv2/core.lv2/lv2core.ttl ]; then
    lv2_validate "$root"/usr/lib/lv2/SOLIVAN.lv2/*.ttl 2>&1 | grep -q '^Found 0 errors' || fail "lv2_validate reports errors in the packaged bundle"
fi

desktop-file-validate "$root/usr/share/applications/solivan-standalone.desktop" || fail "desktop entry"

lintian --fail-on error --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian reports errors"; }
cat "$scratch/lintian.log"
! grep -q 'hardening-no-bindnow\|hardening-no-relro' "$scratch/lintian.log" || fail "lintian finds binaries without bindnow or relro"
echo "ok: $(basename "$deb"), $(echo "$actual" | wc -l) files"
