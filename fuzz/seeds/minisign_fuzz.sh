#!/usr/bin/env bash
# Seeds the minisign parsers with real texts: a key pair made by minisign, signatures in
# both forms (as texts alone and as "key, zero byte, signature" pairs), and a few
# hand-broken variants. Usage: fuzz/seeds/minisign_fuzz.sh <outdir>
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
minisign -G -W -f -p "$work/k.pub" -s "$work/k.key" >/dev/null
printf 'MZ a package' >"$work/package"
minisign -S -s "$work/k.key" -m "$work/package" -x "$work/ed.sig" -t "$(printf 'timestamp:1\tversion:0.3.0')" >/dev/null
minisign -S -l -s "$work/k.key" -m "$work/package" -x "$work/legacy.sig" -t "version:v0.3.0" >/dev/null
b64() { base64 -w0 "$1"; }
b64 "$work/k.pub" >"$out/key"
b64 "$work/ed.sig" >"$out/prehashed"
b64 "$work/legacy.sig" >"$out/legacy"
{ b64 "$work/k.pub"; printf '\0'; b64 "$work/ed.sig"; } >"$out/pair-prehashed"
{ b64 "$work/k.pub"; printf '\0'; b64 "$work/legacy.sig"; } >"$out/pair-legacy"
sed 's/$/\r/' "$work/ed.sig" | base64 -w0 >"$out/crlf"
head -n 3 "$work/ed.sig" | base64 -w0 >"$out/three-lines"
printf '\xff\xfe' | base64 -w0 >"$out/not-utf8"
