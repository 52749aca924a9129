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
rem The values they held before are kept under
rem HKEY_CURRENT_USER\Software\Zequora\zqkvxpxi\Simulator, once, until
rem deactivate.cmd puts them back. In this console it sets ZQ_SIM_SYSTEM to the
rem system's system.json and puts simulator\bin (the stand-in driver
rem libraries) first on PATH. Then bin\kvxmanager.exe lists what the plug-in
rem finds on the system.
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

rem Keep what the registry held, unless an earlier activation kept it already.
reg query "%zq_saved%" /v Saved >nul 2>&1
if not errorlevel 1 goto write
call :keep "%zq_rm%" Path
if errorlevel 1 goto noregistry
call :keep "%zq_pxisa%" ChassisDescriptionFilePath
if errorlevel 1 goto noregistry
reg add "%zq_saved%" /v Saved /t REG_SZ /d 1 /f >nul 2>&1
if errorlevel 1 goto noregistry

:write
rem A value ending in "\" is given as "...\\": a single one would quote the quote.
reg add "%zq_rm%" /v Path /t REG_SZ /d "%zq_dir%\rm\\" /f /reg:32 >nul 2>&1
if errorlevel 1 goto noregistry
reg add "%zq_pxisa%" /v ChassisDescriptionFilePath /t REG_SZ /d "%zq_dir%\chassis\\" /f /reg:32 >nul 2>&1
if errorlevel 1 goto noregistry
set "ZQ_SIM_SYSTEM=%zq_dir%\system.json"
call set "PATH=%%PATH:%zq_bin%;=%%"
set "PATH=%zq_bin%;%PATH%"
echo Simulated PXI system: %zq_dir%
echo The stand-in driver libraries of %zq_bin% come first on PATH in this console;
echo bin\kvxmanager.exe lists what the plug-in finds, simulator\deactivate.cmd undoes this.
goto done

rem :keep KEY NAME - copies the value NAME of KEY (32-bit view), when it has
rem one, into the saved key.
:keep
set "zq_value="
for /f "tokens=2,*" %%a in ('reg query "%~1" /v %2 /reg:32 2^>nul ^| find "REG_SZ"') do set "zq_value=%%b"
if not defined zq_value exit /b 0
if "%zq_value:~-1%"=="\" set "zq_value=%zq_value%\"
reg add "%zq_saved%" /v %2 /t REG_SZ /d "%zq_value%" /f >nul 2>&1
exit /b %errorlevel%

:usage
echo usage: simulator\activate.cmd SAMPLE^|FOLDER 1>&2
echo   SAMPLE  a sample system of simulator\systems\ (for example one-chassis) 1>&2
echo   FOLDER  a folder laid out like one: system.json, rm\, chassis\ 1>&2
goto failed

:nosystem
echo activate.cmd: no system.json in "%~dp0systems\%~1" or in "%~f1" 1>&2
goto failed

:noregistry
echo activate.cmd: cannot write the registry values (on Windows, run the console as administrator) 1>&2
goto failed

:failed
set "zq_bin=" & set "zq_dir=" & set "zq_saved=" & set "zq_rm=" & set "zq_pxisa=" & set "zq_value="
exit /b 1

:done
set "zq_bin=" & set "zq_dir=" & set "zq_saved=" & set "zq_rm=" & set "zq_pxisa=" & set "zq_value="
exit /b 0
