@echo off
rem Upgrade batch file of the medium template. UpgradeMOXI.exe starts it as
rem   UpgradeMOXI.bat "<setup folder>" <product GUID> [/S | /D | /SD]
rem (no switch at all when the launcher ran without one) and it runs the
rem upgrade helper beside it with the setup folder, quoted, and the switch,
rem unchanged. The helper registers Setup.exe for the next logon.
setlocal
set "SETUPDIR=%~1"
set "SWITCH=%~3"

rem A folder ending in "\" (a drive root such as M:\) would escape the
rem closing quote under the usual argument rules: M:\. names the same folder.
if "%SETUPDIR:~-1%"=="\" set "SETUPDIR=%SETUPDIR%."

rem Debug mode: the helper's trace is appended to a file in TEMP, which can
rem be written also when the medium is a disc. Paths stay in quotes: a
rem folder may hold "&" or ")".
set "TRACE="
if /i "%SWITCH%"=="/D" set "TRACE=%TEMP%\UpgradeAide.log"
if /i "%SWITCH%"=="/SD" set "TRACE=%TEMP%\UpgradeAide.log"

echo KORVELL Tessaline upgrade %2: cleaning up the old components ...
if not exist "%~dp0UpgradeAide.exe" goto nohelper
if defined TRACE (
  "%~dp0UpgradeAide.exe" "%SETUPDIR%" %SWITCH% >>"%TRACE%"
) else (
  "%~dp0UpgradeAide.exe" "%SETUPDIR%" %SWITCH%
)
set "RESULT=%ERRORLEVEL%"

if "%RESULT%"=="1" (
  echo Done. The new version is installed at the next logon; restart the computer.
) else (
  echo The upgrade helper failed with exit code %RESULT%; nothing was scheduled.
  echo A failure at the registration step comes after the old components' files were removed:
  echo start the upgrade again to schedule the installer.
)
if defined TRACE echo Helper trace: "%TRACE%"
endlocal & exit /b %RESULT%

:nohelper
echo The upgrade helper UpgradeAide.exe is not beside this batch file; nothing was scheduled.
endlocal & exit /b -1
