@echo off
rem Points the simulated platform at one PXI system, for this console:
rem
rem   simulator\activate.cmd one-chassis           a sample of simulator\systems\
rem   simulator\activate.cmd C:\captures\bench7    any folder laid out like one
rem                                                (a capture of zqsyscapture.exe)
rem
rem Writes the two registry values that the plug-in reads the description
rem folders from, in the 32-bit view of HKEY_LOCAL_MACHINE (so run it in an
rem administrator console on Windows):
rem   SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion  Path                       = <system>\rm\
rem   SOFTWARE\PXISA\CurrentVersion             ChassisDescriptionFilePath = <system>\chassis\
rem What the registry held before is kept under
rem HKEY_CURRENT_USER\Software\Zequora\zqkvxpxi\Simulator at the first activation,
rem until deactivate.cmd puts it back: each key's values as they were (with their
rem types and data, whatever they hold) and which keys did not exist yet. In this
rem console it sets ZQ_SIM_SYSTEM to the system's system.json and puts
rem simulator\bin (the stand-in driver libraries) first on PATH. Then
rem bin\kvxmanager.exe lists what the plug-in finds on the system.
if "%~1"=="" goto usage
if not "%~2"=="" goto usage
set "zq_bin=%~dp0bin"
set "zq_dir="
if exist "%~dp0systems\%~1\system.json" set "zq_dir=%~dp0systems\%~1"
if not defined zq_dir if exist "%~f1\system.json" set "zq_dir=%~f1"
if not defined zq_dir goto nosystem
if "%zq_dir:~-1%"=="\" set "zq_dir=%zq_dir:~0,-1%"
set "zq_saved=HKCU\Software\Zequora\zqkvxpxi\Simulator"
set "zq_rm=HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion"
set "zq_pxisa=HKLM\SOFTWARE\PXISA\CurrentVersion"

rem Keep what the registry holds, unless an earlier activation kept it already
rem (its "Saved" is written last, once everything is kept).
set "zq_first="
reg query "%zq_saved%" /v Saved >nul 2>&1
if not errorlevel 1 goto write
set "zq_first=1"
rem The keys of the kept values that do not exist yet, unless an activation that
rem stopped before its end found them already.
reg query "%zq_saved%" >nul 2>&1
if not errorlevel 1 goto keepvalues
call :top "HKCU\Software\Zequora" "HKCU\Software\Zequora\zqkvxpxi" "%zq_saved%"
if not defined zq_top goto keepvalues
reg add "%zq_saved%" /v Created /t REG_SZ /d "%zq_top%" /f >nul 2>&1
if errorlevel 1 goto nokeep
:keepvalues
call :keep rm "%zq_rm%" "HKLM\SOFTWARE\Zequora" "HKLM\SOFTWARE\Zequora\ZQ-PXIRM"
if errorlevel 1 goto nokeep
call :keep pxisa "%zq_pxisa%" "HKLM\SOFTWARE\PXISA"
if errorlevel 1 goto nokeep
reg add "%zq_saved%" /v Saved /t REG_SZ /d 1 /f >nul 2>&1
if errorlevel 1 goto nokeep

:write
rem A value ending in "\" is given as "...\\": a single one would quote the quote.
reg add "%zq_rm%" /v Path /t REG_SZ /d "%zq_dir%\rm\\" /f /reg:32 >nul 2>&1
if errorlevel 1 goto noregistry
reg add "%zq_pxisa%" /v ChassisDescriptionFilePath /t REG_SZ /d "%zq_dir%\chassis\\" /f /reg:32 >nul 2>&1
if errorlevel 1 goto noregistry
set "ZQ_SIM_SYSTEM=%zq_dir%\system.json"
call set "PATH=%%PATH:%zq_bin%;=%%"
set "PATH=%zq_bin%;%PATH%"
rem Through a for variable, so that "&" or "|" in a folder name is only shown.
for %%d in ("%zq_dir%") do echo Simulated PXI system: %%~d
for %%d in ("%zq_bin%") do echo The stand-in driver libraries of %%~d come first on PATH in this console;
echo bin\kvxmanager.exe lists what the plug-in finds, simulator\deactivate.cmd undoes this.
goto done

rem :keep NAME KEY PARENT... - keeps the values of KEY (32-bit view) as they are,
rem types and data unchanged, in the subkey NAME of the saved key; or, when KEY
rem does not exist, the topmost of PARENT... and KEY that does not, as
rem "NAME-created".
:keep
set "zq_name=%~1"
set "zq_key=%~2"
reg delete "%zq_saved%\%zq_name%" /f >nul 2>&1
reg delete "%zq_saved%" /v %zq_name%-created /f >nul 2>&1
reg query "%zq_key%" /reg:32 >nul 2>&1
if errorlevel 1 goto keep_created
reg copy "%zq_key%" "%zq_saved%\%zq_name%" /f /reg:32 >nul 2>&1
exit /b %errorlevel%
:keep_created
shift
shift
call :top %1 %2 %3 "%zq_key%"
reg add "%zq_saved%" /v %zq_name%-created /t REG_SZ /d "%zq_top%" /f >nul 2>&1
exit /b %errorlevel%

rem :top KEY... - sets zq_top to the first KEY that does not exist (32-bit view),
rem or to nothing when all do.
:top
set "zq_top="
if "%~1"=="" exit /b 0
reg query "%~1" /reg:32 >nul 2>&1
if errorlevel 1 (
  set "zq_top=%~1"
  exit /b 0
)
shift
goto top

:usage
echo usage: simulator\activate.cmd SAMPLE^|FOLDER 1>&2
echo   SAMPLE  a sample system of simulator\systems\ (for example one-chassis) 1>&2
echo   FOLDER  a folder laid out like one: system.json, rm\, chassis\ 1>&2
goto failed

:nosystem
echo activate.cmd: no system.json in "%~dp0systems\%~1" or in "%~f1" 1>&2
goto failed

:nokeep
echo activate.cmd: cannot keep the registry values under %zq_saved%; nothing was changed 1>&2
goto failed

:noregistry
rem What this activation kept goes back at once.
if defined zq_first call "%~dp0deactivate.cmd" >nul 2>&1
echo activate.cmd: cannot write the registry values (on Windows, run the console as administrator) 1>&2
goto failed

:failed
set "zq_bin=" & set "zq_dir=" & set "zq_saved=" & set "zq_rm=" & set "zq_pxisa=" & set "zq_first=" & set "zq_name=" & set "zq_key=" & set "zq_top="
exit /b 1

:done
set "zq_bin=" & set "zq_dir=" & set "zq_saved=" & set "zq_rm=" & set "zq_pxisa=" & set "zq_first=" & set "zq_name=" & set "zq_key=" & set "zq_top="
exit /b 0
