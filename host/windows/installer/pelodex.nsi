; The Pelodex installer: a per-user install under Local AppData (no
; administrator rights), a Start menu entry, and an uninstaller that removes
; exactly the files it installed. The user's store in Documents is never
; touched. The last page offers "Sync every night at 01:30" (off by
; default; /NIGHTLY=1 turns it on, also for a silent install with /S): a
; Task Scheduler task of the installing user, "Pelodex nightly sync", that
; runs nightly-sync.cmd (pelodex-cli.exe sync --catch-up, its output in
; %LOCALAPPDATA%\Pelodex\pelodex-sync.log); the uninstaller removes the task.
; scripts/package-windows writes files.nsh (the File and Delete
; lines of the package folder) and runs makensis with VERSION and OUTFILE
; defined.
Unicode true
; A 64-bit installer for the 64-bit program: it runs wherever the program
; does (also on a Wine without 32-bit support), and $LOCALAPPDATA and the
; registry are the 64-bit ones.
Target amd64-unicode
!ifndef VERSION
  !error "VERSION must be defined (scripts/package-windows does)"
!endif
!ifndef OUTFILE
  !error "OUTFILE must be defined (scripts/package-windows does)"
!endif

!define APPNAME "Pelodex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPNAME}"
!define NIGHTLY_TASK "Pelodex nightly sync"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APPNAME}"
InstallDirRegKey HKCU "Software\${APPNAME}" "InstallDir"
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!define MUI_FINISHPAGE_RUN "$INSTDIR\pelodex.exe"
; The finish page's second check box registers the nightly task.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Sync every night at 01:30"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION RegisterNightlySync
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "files.nsh"

Var Nightly

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NIGHTLY=" $Nightly
FunctionEnd

; Writes the task's definition beside the program (nightly-sync.xml, kept
; so that the task can be seen and registered again as it was) and
; registers it for the installing user: every day at 01:30, and at the next
; start when that time was missed; only while the user is signed in, with
; the user's own rights; never two runs at once; stopped after two hours.
Function RegisterNightlySync
  ${WordReplace} "$INSTDIR" "&" "&amp;" "+" $1
  ${WordReplace} "$1" "<" "&lt;" "+" $1
  ${WordReplace} "$1" ">" "&gt;" "+" $1
  FileOpen $0 "$INSTDIR\nightly-sync.xml" w
  FileWriteUTF16LE /BOM $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '    <Description>Pelodex: uploads the punches of the days not yet synced (log: %LOCALAPPDATA%\Pelodex\pelodex-sync.log).</Description>$\r$\n'
  FileWriteUTF16LE $0 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $0 '    <CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $0 '      <StartBoundary>2020-01-01T01:30:00</StartBoundary>$\r$\n'
  FileWriteUTF16LE $0 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $0 '      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $0 '    </CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $0 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $0 '  <Principals>$\r$\n'
  FileWriteUTF16LE $0 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $0 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
  FileWriteUTF16LE $0 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
  FileWriteUTF16LE $0 '    </Principal>$\r$\n'
  FileWriteUTF16LE $0 '  </Principals>$\r$\n'
  FileWriteUTF16LE $0 '  <Settings>$\r$\n'
  FileWriteUTF16LE $0 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $0 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $0 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $0 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
  FileWriteUTF16LE $0 '    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $0 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $0 '  </Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $0 '    <Exec>$\r$\n'
  FileWriteUTF16LE $0 '      <Command>"$1\nightly-sync.cmd"</Command>$\r$\n'
  FileWriteUTF16LE $0 '      <WorkingDirectory>$1</WorkingDirectory>$\r$\n'
  FileWriteUTF16LE $0 '    </Exec>$\r$\n'
  FileWriteUTF16LE $0 '  </Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Create /F /TN "${NIGHTLY_TASK}" /XML "$INSTDIR\nightly-sync.xml"'
  Pop $0
  Pop $1
  ${If} $0 != 0
    DetailPrint "schtasks: $1"
    MessageBox MB_OK|MB_ICONEXCLAMATION "The nightly sync could not be set up (Task Scheduler said: $1).$\r$\nPelodex is installed; set the task up in Task Scheduler with $INSTDIR\nightly-sync.xml." /SD IDOK
    SetErrorLevel 2
  ${EndIf}
FunctionEnd

Section "Pelodex"
  SetShellVarContext current
  !insertmacro PelodexInstallFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\pelodex.exe"
  WriteRegStr HKCU "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelodex.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $Nightly == 1
    Call RegisterNightlySync
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The nightly task, if there is one; the log it wrote stays, as the store does.
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Delete /F /TN "${NIGHTLY_TASK}"'
  Pop $0
  Pop $1
  Delete "$INSTDIR\nightly-sync.xml"
  ; Only what was installed, file by file: a folder chosen for the install
  ; may hold other things, and the store lives in Documents anyway.
  !insertmacro PelodexRemoveFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\${APPNAME}"
SectionEnd
