@echo off
rem Upgrade batch file of the sample medium. UpgradeMOXI.exe starts it as
rem   UpgradeMOXI.bat "<setup folder>" <product GUID> [/S | /D | /SD]
rem and it runs the upgrade helper beside it with the setup folder and the
rem switch. The helper registers Setup.exe for the next logon.
setlocal
set "SETUPDIR=%~1"
set "SWITCH=%~3"

rem A folder ending in "\" (a drive root such as M:\) would escape the
rem closing quote under the usual argument rules: M:\. names the same folder.
if "%SETUPDIR:~-1%"=="\" set "SETUPDIR=%SETUPDIR%."

rem Debug mode: the helper's trace is appended to a file in TEMP, which can
rem be written also when the medium is a disc.
set "TRACE="
if /i "%SWITCH%"=="/D" set "TRACE=%TEMP%\UpgradeAide.log"
if /i "%SWITCH%"=="/SD" set "TRACE=%TEMP%\UpgradeAide.log"

echo KORVELL Tessaline upgrade %2: cleaning up the old components ...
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
)
if defined TRACE echo Helper trace: %TRACE%
endlocal & exit /b %RESULT%
