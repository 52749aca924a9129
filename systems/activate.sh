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
# (a capture's registry.txt, when it has one, gives them as the machine held
# them instead: type, views and text, pointed at the capture's folders) and
# exports ZQ_SIM_SYSTEM, the Windows path of the system's system.json.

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
if [ -f "$zq_dir/registry.txt" ]; then
  # A capture: its values as the machine held them (type, views, final
  # backslash, a folder that is not there), pointed at this folder. Each value
  # is first taken out of both views.
  for zq_value in 'HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion Path' \
    'HKLM\SOFTWARE\PXISA\CurrentVersion ChassisDescriptionFilePath'; do
    for zq_view in 32 64; do
      "$zq_top/cmake/wine-run.sh" reg delete "${zq_value%% *}" /v "${zq_value#* }" /f "/reg:$zq_view" \
        </dev/null >/dev/null 2>&1 || true
    done
  done
  zq_tab=$(printf '\t')
  while IFS=$zq_tab read -r zq_key zq_name zq_view zq_type zq_text; do
    case $zq_key in '#'* | '') continue ;; esac
    zq_text=$(printf '%s' "$zq_text" | sed "s|{capture}|$(printf '%s' "$zq_win" | sed 's/[\\&|]/\\&/g')|")
    "$zq_top/cmake/wine-run.sh" reg add "$zq_key" /v "$zq_name" /t "$zq_type" /d "$zq_text" /f "/reg:$zq_view" \
      </dev/null >/dev/null 2>&1 || {
      echo "activate.sh: cannot write $zq_key\\$zq_name in the Wine registry (prefix ${ZQ_WINEPREFIX:-unset})" >&2
      return 1
    }
  done <"$zq_dir/registry.txt"
  unset zq_value zq_view zq_tab zq_key zq_name zq_type zq_text
else
  zq_reg 'HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion' Path "$zq_win\\rm\\"
  zq_reg 'HKLM\SOFTWARE\PXISA\CurrentVersion' ChassisDescriptionFilePath "$zq_win\\chassis\\"
fi

ZQ_SIM_SYSTEM=$zq_win\\system.json
export ZQ_SIM_SYSTEM
unset zq_top zq_sample zq_dir zq_win
unset -f zq_reg
