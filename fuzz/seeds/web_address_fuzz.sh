#!/usr/bin/env bash
# Writes the URL conformance inputs as a seed corpus: each urltestdata.json input as
# given, each domain of toascii.json and IdnaTestV2.json inside an https address.
# Usage: fuzz/seeds/web_address_fuzz.sh <outdir>
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
data=$here/tests/data/url
mkdir -p "$out"
if [ ! -d "$data" ]; then
  echo "no URL test data in $data; seeding nothing" >&2
  exit 0
fi
python3 - "$data" "$out" <<'PY'
import hashlib, json, os, sys
data, out = sys.argv[1], sys.argv[2]

def write(text):
    # Lone surrogates go out in their generalized UTF-8 form: ill-formed input is a seed too.
    raw = text.encode("utf-8", "surrogatepass")
    with open(os.path.join(out, "conformance-" + hashlib.sha1(raw).hexdigest()), "wb") as f:
        f.write(raw)

for name, wrap in (("urltestdata.json", False), ("toascii.json", True), ("IdnaTestV2.json", True)):
    with open(os.path.join(data, name), encoding="utf-8") as f:
        for test in json.load(f):
            if isinstance(test, dict):
                write("https://" + test["input"] + "/x" if wrap else test["input"])
PY
