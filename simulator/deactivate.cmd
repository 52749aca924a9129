@echo off
rem Undoes simulator\activate.cmd: puts back the two registry values as they
rem were before the first activation (or removes them when there were none),
rem and in this console removes simulator\bin from PATH and ZQ_SIM_SYSTEM.
rem
rem   simulator\deactivate.cmd
set "zq_bin=%~dp0bin"
call set "PATH=%%PATH:%zq_bin%;=%%"
set "ZQ_SIM_SYSTEM="
set "zq_saved=HKCU\Software\Zequora\zqkvxpxi\Simulator"
reg query "%zq_saved%" /v Saved >nul 2>&1
if errorlevel 1 goto inactive
call :restore "HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion" Path
if errorlevel 1 goto noregistry
call :restore "HKLM\SOFTWARE\PXISA\CurrentVersion" ChassisDescriptionFilePath
if errorlevel 1 goto noregistry
reg delete "%zq_saved%" /f >nul 2>&1
echo The registry values are back as they were; simulator\bin is off PATH in this console.
goto done

rem :restore KEY NAME - the value NAME of KEY (32-bit view) as it was saved,
rem or none when none was.
:restore
set "zq_value="
for /f "tokens=2,*" %%a in ('reg query "%zq_saved%" /v %2 2^>nul ^| find "REG_SZ"') do set "zq_value=%%b"
if not defined zq_value goto remove
if "%zq_value:~-1%"=="\" set "zq_value=%zq_value%\"
reg add "%~1" /v %2 /t REG_SZ /d "%zq_value%" /f /reg:32 >nul 2>&1
exit /b %errorlevel%
:remove
reg query "%~1" /v %2 /reg:32 >nul 2>&1
if errorlevel 1 exit /b 0
reg delete "%~1" /v %2 /f /reg:32 >nul 2>&1
exit /b %errorlevel%

:inactive
echo deactivate.cmd: the simulated platform was not active; simulator\bin is off PATH in this console.
goto done

:noregistry
echo deactivate.cmd: cannot write the registry values (on Windows, run the console as administrator) 1>&2
set "zq_bin=" & set "zq_saved=" & set "zq_value="
exit /b 1

:done
set "zq_bin=" & set "zq_saved=" & set "zq_value="
exit /b 0
