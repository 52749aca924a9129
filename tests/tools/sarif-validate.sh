#!/bin/sh
# zqdesccheck's SARIF log of faulty descriptions, validated by the SARIF
# multitool (schema and rules): no error may be found in it.
#   sarif-validate.sh BIN_DIR MULTITOOL
set -eu
bin=$1
validator=${2:-}
if [ -z "$validator" ] || [ ! -x "$validator" ]; then
  echo "sarif-validate.sh: the SARIF multitool is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
good='[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-4410\n[ModuleParams]\nModuleStyle=Remote\nIntegrated=No\nPossibleLinkTypes=KVX-x4\nDownstreamPorts=1,2\nLabels=1,2,3\nLinkWidthPerLabel=4\n[UpstreamPort]\nTraversalMap=d0f0,-\n[DownstreamPort1]\nTraversalMap=d0f0\n[DownstreamPort2]\nTraversalMap=d1f0\n'
printf "$good" | sed 's/Integrated=No/Integrated=yes/' > "$scratch/bad value.ini"
printf "$good" | sed 's/LinkWidthPerLabel=4/LinkWidthPerLabel=4\nLinkWidthPerLabel=2/' > "$scratch/repeated é.ini"
printf "$good" | sed 's/TraversalMap=d1f0/TraversalMap=d0f9/' > "$scratch/range.ini"
code=0
"$ZQ_SOURCE_DIR/cmake/wine-run.sh" "$bin/zqdesccheck.exe" --format sarif "Z:$scratch/bad value.ini" \
  "Z:$scratch/repeated é.ini" "Z:$scratch/range.ini" > "$scratch/log.sarif" || code=$?
if [ "$code" -ne 1 ]; then
  echo "zqdesccheck exited with $code, not 1" >&2
  exit 1
fi
grep -q '"ruleId": "value-invalid"' "$scratch/log.sarif" || { echo "no value-invalid result" >&2; exit 1; }
grep -q '"ruleId": "key-overridden"' "$scratch/log.sarif" || { echo "no key-overridden result" >&2; exit 1; }
"$validator" validate "$scratch/log.sarif" > "$scratch/validate.txt" 2>&1 || { cat "$scratch/validate.txt"; exit 1; }
cat "$scratch/validate.txt"
if grep -q ': error ' "$scratch/validate.txt"; then
  echo "the SARIF validator found errors in the log" >&2
  exit 1
fi
grep -q 'Analysis completed successfully' "$scratch/validate.txt"
