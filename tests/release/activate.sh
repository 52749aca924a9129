#!/bin/sh
# Takes the release ZIP as a Windows user without hardware does: unpacked below
# C:\Program Files (x86)\, and used from Wine's cmd alone (no WINEPATH, no
# registry values written beforehand by us), the guide's steps:
#   simulator\activate.cmd one-chassis, then bin\kvxmanager.exe finds the
#   sample's devices and bin\zqdesccheck.exe --system finds nothing wrong;
#   bin\zqsyscapture.exe captures it; the capture folder, activated in turn,
#   gives the same devices; simulator\deactivate.cmd takes simulator\bin off
#   PATH, so that the plug-in no longer finds the stand-ins, and leaves the
#   registry byte for byte as it was before (reg export of HKLM\SOFTWARE in
#   the 32-bit view and of HKCU\Software).
#
#   activate.sh <source folder> <build folder> <release ZIP>
set -eu
src=$1
build=$2
zip=$3
out=$build/release-test/activate
export ZQ_WINEPREFIX="$build/wineprefix"
install="$ZQ_WINEPREFIX/drive_c/Program Files (x86)/zq session test"
rm -rf "$out" "$install"
mkdir -p "$out" "$install/captures"
trap 'rm -rf "$install"' EXIT
unzip -q "$zip" -d "$install"
name=$(basename "$(ls -d "$install"/zqkvxpxi-*)")

winpath() { printf 'Z:%s' "$1" | sed 's,/,\\,g'; }
wroot="C:\\Program Files (x86)\\zq session test\\$name"
wcapture="C:\\Program Files (x86)\\zq session test\\captures\\bench (x86) 7"
wout=$(winpath "$out")
rm_key='HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion'
pxisa_key='HKLM\SOFTWARE\PXISA\CurrentVersion'

# What the registry held before: one value set, the other absent.
printf '%s\r\n' \
  '@echo off' \
  'reg delete "HKCU\Software\Zequora\zqkvxpxi\Simulator" /f >nul 2>&1' \
  "reg add \"$rm_key\" /v Path /t REG_SZ /d \"C:\\before (x86)\\rm\\\\\" /f /reg:32 >nul" \
  "reg delete \"$pxisa_key\" /v ChassisDescriptionFilePath /f /reg:32 >nul 2>&1" \
  'set "ZQ_SIM_SYSTEM="' \
  "reg export HKLM\\SOFTWARE \"$wout\\before-hklm.reg\" /reg:32 /y >nul" \
  "reg export HKCU\\Software \"$wout\\before-hkcu.reg\" /y >nul" \
  "call \"$wroot\\simulator\\activate.cmd\" one-chassis >nul" \
  'echo activate=%errorlevel%' \
  'echo ZQ_SIM_SYSTEM=%ZQ_SIM_SYSTEM%' \
  "\"$wroot\\bin\\kvxmanager.exe\" --tree > \"$wout\\sample.txt\"" \
  'echo sample=%errorlevel%' \
  "\"$wroot\\bin\\zqdesccheck.exe\" --system > \"$wout\\check.txt\"" \
  'echo check=%errorlevel%' \
  "\"$wroot\\bin\\zqsyscapture.exe\" --out \"$wcapture\" --no-machine-name >nul 2>&1" \
  'echo capture=%errorlevel%' \
  "call \"$wroot\\simulator\\activate.cmd\" \"$wcapture\" >nul" \
  'echo activate=%errorlevel%' \
  'echo ZQ_SIM_SYSTEM=%ZQ_SIM_SYSTEM%' \
  "\"$wroot\\bin\\kvxmanager.exe\" --tree > \"$wout\\capture.txt\"" \
  'echo replay=%errorlevel%' \
  "call \"$wroot\\simulator\\deactivate.cmd\" >nul" \
  'echo deactivate=%errorlevel%' \
  "for /f \"tokens=2,*\" %%a in ('reg query \"$rm_key\" /v Path /reg:32 ^| find \"REG_SZ\"') do echo Path=%%b" \
  "reg query \"$pxisa_key\" /v ChassisDescriptionFilePath /reg:32 >nul 2>&1" \
  'echo chassis query=%errorlevel%' \
  'echo ZQ_SIM_SYSTEM=[%ZQ_SIM_SYSTEM%]' \
  "\"$wroot\\bin\\kvxmanager.exe\" >nul 2>&1" \
  'echo after=%errorlevel%' \
  "reg export HKLM\\SOFTWARE \"$wout\\after-hklm.reg\" /reg:32 /y >nul" \
  "reg export HKCU\\Software \"$wout\\after-hkcu.reg\" /y >nul" \
  >"$out/steps.cmd"

unset WINEPATH ZQ_SIM_SYSTEM ZQ_SIM_EVENTLOG || true
"$src/cmake/wine-run.sh" cmd /c "$(winpath "$out/steps.cmd")" </dev/null 2>"$out/steps.err" |
  tr -d '\r' >"$out/steps.out" || true

expected="activate=0
ZQ_SIM_SYSTEM=$wroot\\simulator\\systems\\one-chassis\\system.json
sample=0
check=0
capture=0
activate=0
ZQ_SIM_SYSTEM=$wcapture\\system.json
replay=0
deactivate=0
Path=C:\\before (x86)\\rm\\
chassis query=1
ZQ_SIM_SYSTEM=[]
after=1"
status=0
if [ "$(cat "$out/steps.out")" != "$expected" ]; then
  echo "the steps in Wine's cmd said:"; cat "$out/steps.out"; echo "expected:"; printf '%s\n' "$expected"
  echo "standard error:"; cat "$out/steps.err"
  status=1
fi
sample=$(tr -d '\r' <"$out/sample.txt")
case $sample in
*'02:00.0 ZQ PCIe-4410 host link card [KVX0]'*'03:00.0 ZQ PXIe-4410 link module [PXI1Slot1]'*) ;;
*) echo "kvxmanager.exe --tree on the activated sample:"; printf '%s\n' "$sample"; status=1 ;;
esac
if [ "$sample" != "$(tr -d '\r' <"$out/capture.txt")" ]; then
  echo "the activated capture gives other devices than its sample:"
  tr -d '\r' <"$out/capture.txt" | diff -u "$out/sample.txt" - || true
  status=1
fi
for part in hklm hkcu; do
  if ! cmp -s "$out/before-$part.reg" "$out/after-$part.reg"; then
    echo "the registry ($part) after deactivate.cmd differs from before activate.cmd:"
    for when in before after; do iconv -f UTF-16LE -t UTF-8 "$out/$when-$part.reg" >"$out/$when-$part.txt" || true; done
    diff -u "$out/before-$part.txt" "$out/after-$part.txt" || true
    status=1
  fi
done
[ $status -eq 0 ] || { echo "zqdesccheck.exe --system said:"; tr -d '\r' <"$out/check.txt"; }
exit $status
