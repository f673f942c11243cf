@echo off
rem Run every night by the task "Pelodex nightly sync": uploads the punches
rem of the days not yet synced, its output appended to a log under Local
rem AppData. The exit code is the task's last result (0 done, 1 failed,
rem 3 outcome unknown).
if not exist "%LOCALAPPDATA%\Pelodex" mkdir "%LOCALAPPDATA%\Pelodex"
"%~dp0pelodex-cli.exe" sync --catch-up >>"%LOCALAPPDATA%\Pelodex\pelodex-sync.log" 2>&1
exit /b %ERRORLEVEL%
