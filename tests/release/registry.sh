#!/bin/sh
# simulator\activate.cmd and deactivate.cmd of the release ZIP, unpacked below
# C:\Program Files (x86)\ in a folder whose name holds "&", leave the registry
# byte for byte as they found it: for each case below, the keys as `reg export`
# writes them (HKLM\SOFTWARE in the 32-bit view, where the values live;
# HKCU\Software, where activate.cmd keeps what they held; the two keys in the
# 64-bit view) are the same file before activate.cmd and after deactivate.cmd.
# Each case gives the two values (and others beside them) one kind of awkward
# content, then runs activate.cmd twice (a sample, then a folder) and
# deactivate.cmd twice (the second finds nothing to do), in Wine's cmd; a value
# beside them that changes meanwhile keeps its change, and what an activation
# that stopped half-way left is taken up or cleared away. What the registry
# held before the test is put back at the end.
#
#   registry.sh <source folder> <build folder> <release ZIP>
set -eu
src=$1
build=$2
zip=$3
export ZQ_WINEPREFIX="$build/wineprefix"
unset WINEPATH ZQ_SIM_SYSTEM ZQ_SIM_EVENTLOG || true
out=$build/release-test/registry
drive=$ZQ_WINEPREFIX/drive_c
install="$drive/Program Files (x86)/zq & co registry test"
rm -rf "$out" "$install"
mkdir -p "$out" "$install"
unzip -q "$zip" -d "$install"
name=$(basename "$(ls -d "$install"/zqkvxpxi-*)")
wroot="C:\\Program Files (x86)\\zq & co registry test\\$name"
wout=$(printf 'Z:%s' "$out" | sed 's,/,\\,g')
rm_key='HKEY_LOCAL_MACHINE\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion'
pxisa_key='HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\CurrentVersion'
kept_key='HKEY_CURRENT_USER\Software\Zequora'

wine() { "$src/cmake/wine-run.sh" "$@" </dev/null; }
# cmd FILE: runs the batch file FILE (lines given on standard input) in Wine's cmd.
cmd() {
  sed 's/$/\r/' >"$out/$1.cmd"
  wine cmd /c "$wout\\$1.cmd" 2>"$out/$1.err" | tr -d '\r' >"$out/$1.out" || true
}
# The .reg file (version 5, UTF-16 with a byte-order mark) of the lines given.
regfile() {
  { printf '\357\273\277Windows Registry Editor Version 5.00\r\n\r\n'; sed 's/$/\r/'; } |
    iconv -f UTF-8 -t UTF-16LE >"$1"
}
# hex TEXT: the UTF-16 form of TEXT with its terminating null, as .reg files
# write it (hex(2) and hex(7) values).
hex() { printf '%s\000' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//;s/,$//'; }
# Lines of a batch file: exporting the keys to NAME-hklm.reg and NAME-hkcu.reg.
exports() {
  printf '%s\n' \
    "reg export HKLM\\SOFTWARE \"$wout\\$1-hklm.reg\" /reg:32 /y >nul" \
    "if errorlevel 1 echo reg export of HKLM\\SOFTWARE failed" \
    "reg export HKCU\\Software \"$wout\\$1-hkcu.reg\" /y >nul" \
    "if errorlevel 1 echo reg export of HKCU\\Software failed"
  # The 64-bit view, where nothing is written, of the two keys alone: all of it
  # takes seconds.
  for key in Zequora PXISA; do
    printf '%s\n' "reg export HKLM\\SOFTWARE\\$key \"$wout\\$1-$key-64.reg\" /reg:64 /y >nul 2>&1" \
      "if errorlevel 1 echo none>\"$wout\\$1-$key-64.reg\""
  done
}
# Lines of a batch file: removing the keys that the cases write.
clears() {
  printf '%s\n' 'reg delete HKLM\SOFTWARE\Zequora /f /reg:32 >nul 2>&1' \
    'reg delete HKLM\SOFTWARE\PXISA /f /reg:32 >nul 2>&1' 'reg delete HKCU\Software\Zequora /f >nul 2>&1'
}
# What the test changes, exported first and put back at the end.
{ echo '@echo off'; exports found; } | cmd found
[ ! -s "$out/found.out" ] || { cat "$out/found.out" "$out/found.err"; exit 1; }
restore() {
  { echo '@echo off'; clears
    printf '%s\n' "reg import \"$wout\\found-hklm.reg\" /reg:32 >nul" "reg import \"$wout\\found-hkcu.reg\" >nul"
  } | cmd putback
  rm -rf "$install"
}
trap restore EXIT

# The cases: the registry's keys before activation, as .reg lines.
case_types() {
  printf '%s\n' "[$rm_key]" \
    "\"Path\"=hex(2):$(hex 'C:\%TEMP%\x\')" \
    "\"Version\"=hex(7):$(hex 'one'),$(hex 'two'),00,00" \
    '"Count"=dword:0000002a' \
    "[$pxisa_key]" \
    '"ChassisDescriptionFilePath"="C:\\chassis\\\\"' \
    '"Flags"=hex(b):01,02,03,04,05,06,07,08'
}
case_empty() {
  printf '%s\n' "[$rm_key]" '"Path"=""' \
    "[$pxisa_key]" "\"ChassisDescriptionFilePath\"=hex(2):$(hex '')"
}
case_odd() {
  printf '%s\n' "[$rm_key]" \
    '"Path"=" C:\\a & b\\\"q\" %PATH% !x! ^ é \\"' \
    "[$pxisa_key]" \
    "\"ChassisDescriptionFilePath\"=hex(7):$(hex 'C:\one\'),$(hex 'D:\%two%\\'),00,00" \
    "[$kept_key\\Other]" '"Kept"="by another program"'
}
case_binary() {
  printf '%s\n' "[$rm_key]" '"Path"=hex:00,ff,5c,22,0d,0a' \
    "[$pxisa_key]" '"ChassisDescriptionFilePath"=hex(0):'
}
case_numbers() {
  printf '%s\n' "[$rm_key]" '"Path"=dword:ffffffff' \
    "[$pxisa_key]" '"ChassisDescriptionFilePath"=hex(b):00,00,00,00,00,00,00,80'
}
# Keys there, values not.
case_keys() {
  printf '%s\n' "[$rm_key]" "[$pxisa_key\\Sub]" '"Other"="stays"'
}
# Nothing there: activation creates the keys, deactivation removes them.
case_absent() { :; }
# Keys above the values only, one with a value of its own.
case_parents() {
  printf '%s\n' '[HKEY_LOCAL_MACHINE\SOFTWARE\Zequora]' '"Other"="stays"' '[HKEY_LOCAL_MACHINE\SOFTWARE\PXISA]'
}

status=0
# run_case C: one case; sets `said` when the scripts did not say what they
# should and `changed` when the registry after differs from before.
run_case() {
  c=$1 said=0 changed=0
  "case_$c" | regfile "$out/$c.reg"
  { echo '@echo off'; clears
    printf '%s\n' "reg import \"$wout\\$c.reg\" /reg:32 >nul" 'if errorlevel 1 echo reg import failed'
    exports "$c-before"
    # What an activation that stopped half-way left (it had kept a value and
    # that it created HKCU\Software\Zequora, not yet "Saved") blocks nothing:
    # the next activation takes it up, or deactivate.cmd clears it away.
    case $c in absent | parents)
      printf '%s\n' "reg add \"$kept_key\\zqkvxpxi\\Simulator\\rm\" /v Path /t REG_SZ /d half /f >nul" \
        "reg add \"$kept_key\\zqkvxpxi\\Simulator\" /v Created /t REG_SZ /d HKCU\\Software\\Zequora /f >nul" ;;
    esac
    [ "$c" != parents ] || printf '%s\n' "call \"$wroot\\simulator\\deactivate.cmd\"" 'echo cleared=%errorlevel%'
    # What activate.cmd says, once: the folder's "&" is shown, not run.
    if [ "$c" = types ]; then
      printf '%s\n' "call \"$wroot\\simulator\\activate.cmd\" one-chassis"
    else
      printf '%s\n' "call \"$wroot\\simulator\\activate.cmd\" one-chassis >nul"
    fi
    printf '%s\n' 'echo activate=%errorlevel%' \
      "call \"$wroot\\simulator\\activate.cmd\" \"$wroot\\simulator\\systems\\two-chassis\" >nul" \
      'echo again=%errorlevel%'
    [ "$c" != types ] || printf '%s\n' "reg add \"$rm_key\" /v Count /t REG_DWORD /d 7 /f /reg:32 >nul"
    printf '%s\n' \
      "for /f \"tokens=2,*\" %%a in ('reg query \"$rm_key\" /v Path /reg:32 ^| find \"REG_SZ\"') do echo Path=%%b" \
      "call \"$wroot\\simulator\\deactivate.cmd\"" 'echo deactivate=%errorlevel%' \
      "call \"$wroot\\simulator\\deactivate.cmd\"" 'echo again=%errorlevel%'
    # A value beside them that changed meanwhile keeps its change.
    [ "$c" != types ] || printf '%s\n' \
      "for /f \"tokens=2,*\" %%a in ('reg query \"$rm_key\" /v Count /reg:32 ^| find \"REG_DWORD\"') do echo Count=%%b" \
      "reg add \"$rm_key\" /v Count /t REG_DWORD /d 42 /f /reg:32 >nul"
    exports "$c-after"
  } | cmd "session-$c"
  expected="activate=0
again=0"
  [ "$c" != parents ] || expected="deactivate.cmd: the simulated platform was not active; simulator\\bin is off PATH in this console.
cleared=0
$expected"
  [ "$c" != types ] || expected="Simulated PXI system: $wroot\\simulator\\systems\\one-chassis
The stand-in driver libraries of $wroot\\simulator\\bin come first on PATH in this console;
bin\\kvxmanager.exe lists what the plug-in finds, simulator\\deactivate.cmd undoes this.
$expected"
  expected="$expected
Path=$wroot\\simulator\\systems\\two-chassis\\rm\\
The registry values are back as they were; simulator\\bin is off PATH in this console.
deactivate=0
deactivate.cmd: the simulated platform was not active; simulator\\bin is off PATH in this console.
again=0"
  [ "$c" != types ] || expected="$expected
Count=0x7"
  if [ "$(cat "$out/session-$c.out")" != "$expected" ] || [ -s "$out/session-$c.err" ]; then
    echo "case $c: the scripts said:"; cat "$out/session-$c.out" "$out/session-$c.err"
    echo "expected:"; printf '%s\n' "$expected"
    said=1
  fi
  for part in hklm hkcu Zequora-64 PXISA-64; do
    if ! cmp -s "$out/$c-before-$part.reg" "$out/$c-after-$part.reg"; then
      echo "case $c: the registry ($part) after deactivate.cmd differs from before activate.cmd:"
      for when in before after; do
        iconv -f UTF-16LE -t UTF-8 "$out/$c-$when-$part.reg" >"$out/$c-$when-$part.txt" 2>/dev/null ||
          cp "$out/$c-$when-$part.reg" "$out/$c-$when-$part.txt"
      done
      diff -u "$out/$c-before-$part.txt" "$out/$c-after-$part.txt" || true
      changed=1
    fi
  done
}
# Under load Wine now and then fails to start a program that cmd runs (cmd
# then says it cannot recognize "reg ..."), and the scripts stop with their own
# message, leaving the registry as it was. A case whose scripts said otherwise
# but left the registry unchanged runs once more; a second failure, or any
# change to the registry, fails the test.
for c in types empty odd binary numbers keys absent parents; do
  run_case "$c" >"$out/case-$c.said"
  if [ "$said" = 1 ] && [ "$changed" = 0 ]; then
    echo "case $c: the scripts failed once and left the registry as it was; running it again:"
    cat "$out/case-$c.said"
    run_case "$c" >"$out/case-$c.said"
  fi
  cat "$out/case-$c.said"
  [ "$said" = 0 ] && [ "$changed" = 0 ] || status=1
done
# An activation by an earlier release kept the values it replaced as REG_SZ
# beside "Saved": deactivate.cmd puts them back all the same (here Path; the
# chassis value was not there), as if the earlier release had undone itself.
active="$wroot\\simulator\\systems\\one-chassis"
printf '%s\n' "[$rm_key]" "\"Path\"=\"$(printf '%s' "$active\\rm\\" | sed 's/\\/\\\\/g')\"" \
  "[$pxisa_key]" "\"ChassisDescriptionFilePath\"=\"$(printf '%s' "$active\\chassis\\" | sed 's/\\/\\\\/g')\"" \
  "[$kept_key\\zqkvxpxi\\Simulator]" '"Saved"="1"' '"Path"="C:\\before & after\\rm\\"' | regfile "$out/earlier.reg"
printf '%s\n' "[$rm_key]" '"Path"="C:\\before & after\\rm\\"' "[$pxisa_key]" "[$kept_key\\zqkvxpxi]" |
  regfile "$out/earlier-expected.reg"
{ echo '@echo off'; clears
  printf '%s\n' "reg import \"$wout\\earlier-expected.reg\" /reg:32 >nul" 'if errorlevel 1 echo reg import failed'
  exports earlier-expected
  clears
  printf '%s\n' "reg import \"$wout\\earlier.reg\" /reg:32 >nul" 'if errorlevel 1 echo reg import failed' \
    "call \"$wroot\\simulator\\deactivate.cmd\" >nul" 'echo deactivate=%errorlevel%'
  exports earlier-after
} | cmd "session-earlier"
if [ "$(cat "$out/session-earlier.out")" != "deactivate=0" ] || [ -s "$out/session-earlier.err" ]; then
  echo "an earlier release's activation: the scripts said:"; cat "$out/session-earlier.out" "$out/session-earlier.err"
  status=1
fi
for part in hklm hkcu; do
  if ! cmp -s "$out/earlier-expected-$part.reg" "$out/earlier-after-$part.reg"; then
    echo "an earlier release's activation: the registry ($part) after deactivate.cmd is not as before it:"
    for when in expected after; do
      iconv -f UTF-16LE -t UTF-8 "$out/earlier-$when-$part.reg" >"$out/earlier-$when-$part.txt" || true
    done
    diff -u "$out/earlier-expected-$part.txt" "$out/earlier-after-$part.txt" || true
    status=1
  fi
done
exit $status
