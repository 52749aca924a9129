# Points the simulated platform at one sample PXI system. Sourced (POSIX sh,
# under set -eu) by scripts/run.sh after the Wine prefix's server has started;
# can be sourced by hand the same way:
#
#   ZQ_WINEPREFIX=$PWD/build/windows/wineprefix . systems/activate.sh
#
# ZQ_SAMPLE_SYSTEM names the sample (a folder below systems/, default
# one-chassis) or, when it holds a "/", any folder laid out like one.
# It writes the two registry values that the plug-in reads the hardware
# description folders from, in the 32-bit view of HKEY_LOCAL_MACHINE:
#   SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion  Path                       = <system>\rm\
#   SOFTWARE\PXISA\CurrentVersion             ChassisDescriptionFilePath = <system>\chassis\
# and exports ZQ_SIM_SYSTEM, the Windows path of the system's system.json.

zq_top=${top:-$(pwd)}
zq_sample=${ZQ_SAMPLE_SYSTEM:-one-chassis}
case $zq_sample in
*/*) zq_dir=$zq_sample ;;
*) zq_dir=$zq_top/systems/$zq_sample ;;
esac
if [ ! -f "$zq_dir/system.json" ]; then
  echo "activate.sh: no sample system at $zq_dir (ZQ_SAMPLE_SYSTEM=$zq_sample)" >&2
  return 1
fi
zq_dir=$(cd "$zq_dir" && pwd)
# Linux path -> the same file through Wine's Z: drive
zq_win=Z:$(printf '%s' "$zq_dir" | sed 's,/,\\,g')

zq_reg() {
  "$zq_top/cmake/wine-run.sh" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f /reg:32 \
    </dev/null >/dev/null 2>&1 || {
    echo "activate.sh: cannot write $1\\$2 in the Wine registry (prefix ${ZQ_WINEPREFIX:-unset})" >&2
    return 1
  }
}
zq_reg 'HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion' Path "$zq_win\\rm\\"
zq_reg 'HKLM\SOFTWARE\PXISA\CurrentVersion' ChassisDescriptionFilePath "$zq_win\\chassis\\"

ZQ_SIM_SYSTEM=$zq_win\\system.json
export ZQ_SIM_SYSTEM
unset zq_top zq_sample zq_dir zq_win
unset -f zq_reg
