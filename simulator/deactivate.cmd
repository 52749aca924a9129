@echo off
rem Undoes simulator\activate.cmd: puts back the registry values as they were
rem before the first activation, each with its type and data (or removes them
rem when there were none), removes the keys that activation created, and in
rem this console removes simulator\bin from PATH and ZQ_SIM_SYSTEM.
rem
rem   simulator\deactivate.cmd
rem
rem Only the two values change: the keys' other values stay as they are now.
rem When something cannot be put back, what was kept stays, so that running
rem it again (as administrator) finishes the work.
set "zq_bin=%~dp0bin"
call set "PATH=%%PATH:%zq_bin%;=%%"
set "ZQ_SIM_SYSTEM="
set "zq_saved=HKCU\Software\Zequora\zqkvxpxi\Simulator"
reg query "%zq_saved%" >nul 2>&1
if errorlevel 1 goto inactive
reg query "%zq_saved%" /v Saved >nul 2>&1
if errorlevel 1 goto incomplete
call :earlier
if errorlevel 1 goto noregistry
call :restore rm "HKLM\SOFTWARE\Zequora\ZQ-PXIRM\CurrentVersion" Path
if errorlevel 1 goto noregistry
call :restore pxisa "HKLM\SOFTWARE\PXISA\CurrentVersion" ChassisDescriptionFilePath
if errorlevel 1 goto noregistry
call :forget
if errorlevel 1 goto noregistry
echo The registry values are back as they were; simulator\bin is off PATH in this console.
goto done

:incomplete
rem An activation that stopped before it had kept everything changed no value.
call :forget
if errorlevel 1 goto noregistry
echo deactivate.cmd: the simulated platform was not active; simulator\bin is off PATH in this console.
goto done

:forget
rem The saved key goes, and the keys above it that activation created.
call :created Created
reg delete "%zq_saved%" /f >nul 2>&1
if errorlevel 1 exit /b 1
if defined zq_top call :unused "%zq_top%"
exit /b %errorlevel%

rem :restore NAME KEY VALUE - VALUE of KEY (32-bit view) as it was kept in the
rem subkey NAME of the saved key, or none when it had none; then the keys that
rem activation created for it, when nothing else is in them.
:restore
set "zq_name=%~1"
set "zq_key=%~2"
reg query "%zq_saved%\%zq_name%" /v %3 >nul 2>&1
if errorlevel 1 goto restore_remove
rem reg copies a key's values whole: the key's values of now, but VALUE, are
rem kept aside, the kept values go back, and then those of now over them.
reg delete "%zq_saved%\now" /f >nul 2>&1
reg query "%zq_key%" /reg:32 >nul 2>&1
if errorlevel 1 goto restore_kept
reg copy "%zq_key%" "%zq_saved%\now" /f /reg:32 >nul 2>&1
if errorlevel 1 exit /b 1
reg delete "%zq_saved%\now" /v %3 /f >nul 2>&1
:restore_kept
reg copy "%zq_saved%\%zq_name%" "%zq_key%" /f /reg:32 >nul 2>&1
if errorlevel 1 exit /b 1
reg query "%zq_saved%\now" >nul 2>&1
if errorlevel 1 exit /b 0
reg copy "%zq_saved%\now" "%zq_key%" /f /reg:32 >nul 2>&1
if errorlevel 1 exit /b 1
reg delete "%zq_saved%\now" /f >nul 2>&1
exit /b %errorlevel%
:restore_remove
reg query "%zq_key%" /v %3 /reg:32 >nul 2>&1
if errorlevel 1 goto restore_created
reg delete "%zq_key%" /v %3 /f /reg:32 >nul 2>&1
if errorlevel 1 exit /b 1
:restore_created
call :created %zq_name%-created
if not defined zq_top exit /b 0
call :unused "%zq_top%" /reg:32
exit /b %errorlevel%

rem :earlier - what an activation of an earlier release kept (the two values
rem beside "Saved", as REG_SZ) in the form of now: each in the subkey of its
rem key. A value it did not keep was not there.
:earlier
reg query "%zq_saved%\rm" >nul 2>&1
if not errorlevel 1 exit /b 0
reg query "%zq_saved%\pxisa" >nul 2>&1
if not errorlevel 1 exit /b 0
reg query "%zq_saved%" /v rm-created >nul 2>&1
if not errorlevel 1 exit /b 0
reg query "%zq_saved%" /v pxisa-created >nul 2>&1
if not errorlevel 1 exit /b 0
call :earlier_one rm Path ChassisDescriptionFilePath
if errorlevel 1 exit /b 1
call :earlier_one pxisa ChassisDescriptionFilePath Path
exit /b %errorlevel%
:earlier_one
reg query "%zq_saved%" /v %2 >nul 2>&1
if errorlevel 1 exit /b 0
reg copy "%zq_saved%" "%zq_saved%\%1" /f >nul 2>&1
if errorlevel 1 exit /b 1
reg delete "%zq_saved%\%1" /v Saved /f >nul 2>&1
reg delete "%zq_saved%\%1" /v %3 /f >nul 2>&1
exit /b 0

rem :created NAME - sets zq_top to the key kept as NAME in the saved key.
:created
set "zq_top="
for /f "tokens=2,*" %%a in ('reg query "%zq_saved%" /v "%~1" 2^>nul ^| find "REG_SZ"') do set "zq_top=%%b"
exit /b 0

rem :unused KEY [/reg:32] - removes KEY when it exists and neither it nor a key
rem below it holds a value.
:unused
reg query "%~1" %2 >nul 2>&1
if errorlevel 1 exit /b 0
reg query "%~1" /s %2 2>nul | find "    REG_" >nul
if not errorlevel 1 exit /b 0
reg delete "%~1" /f %2 >nul 2>&1
exit /b %errorlevel%

:inactive
echo deactivate.cmd: the simulated platform was not active; simulator\bin is off PATH in this console.
goto done

:noregistry
echo deactivate.cmd: cannot put the registry values back (on Windows, run the console as administrator); what activate.cmd kept stays under %zq_saved% for the next run 1>&2
set "zq_bin=" & set "zq_saved=" & set "zq_name=" & set "zq_key=" & set "zq_top="
exit /b 1

:done
set "zq_bin=" & set "zq_saved=" & set "zq_name=" & set "zq_key=" & set "zq_top="
exit /b 0
