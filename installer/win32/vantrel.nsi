; The Windows installer of Vantrel, built by makensis (installer/win32/CMakeLists.txt gives the
; defines): the programs into Program Files, the settings and the log in the folder of the user
; who installs, a Start menu entry and, as a choice, a start with Windows from the Startup folder.
;
;   VERSION  the programs' version, such as 1.1
;   ARCH     i686 or x86_64, the programs' architecture
;   BIN      the folder with vantrel.exe and torvi.exe
;   ICON     the programs' icon (programs/win32/vantrel.ico)
;   OUTFILE  the installer to write
;
; A silent run (/S) installs every part, the start with Windows too unless /NOSTARTUP is
; given; /D=folder (the last word) chooses the programs' folder. The uninstaller removes what
; was installed and keeps the user's folder (VANTREL.INI, VANTREL.LOG) and anything else found
; in the programs' folder.
Unicode true
SetCompressor /SOLID lzma
; The version information has no LegalCopyright: the project states none.
!pragma warning disable 9100
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
; The event source "Vantrel" that the monitor reports under: its message file is vantrel.exe.
!define EVENTLOG_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Vantrel"
; The user's own folder: vantrel.exe reads VANTREL.INI there and is started there.
!define USER_FOLDER "$APPDATA\Vantrel"

Name "Vantrel ${VERSION}"
OutFile "${OUTFILE}"
!if ${ARCH} == "x86_64"
  InstallDir "$PROGRAMFILES64\Vantrel"
!else
  InstallDir "$PROGRAMFILES\Vantrel"
!endif
BrandingText "Vantrel ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Vantrel"
VIAddVersionKey "FileDescription" "Vantrel installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The registry and Program Files of the programs' own architecture.
!macro PROGRAMS_VIEW
  !if ${ARCH} == "x86_64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP|MB_OK "This Vantrel is for 64-bit Windows." /SD IDOK
      Abort
    ${EndIf}
    SetRegView 64
  !endif
!macroend

Section "Vantrel (the monitor and TORVI)" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BIN}/vantrel.exe"
  File "${BIN}/torvi.exe"
  File "ups-shutdown.cmd"
  File "/oname=VANTREL-example.INI" "VANTREL.INI"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The settings are the user's: an example only where there are none yet, with the user's
  ; folder as the working directory (the log's place) and the shutdown program installed here.
  SetShellVarContext current
  CreateDirectory "${USER_FOLDER}"
  ${IfNot} ${FileExists} "${USER_FOLDER}\VANTREL.INI"
    CopyFiles /SILENT "$INSTDIR\VANTREL-example.INI" "${USER_FOLDER}\VANTREL.INI"
    WriteINIStr "${USER_FOLDER}\VANTREL.INI" "vantrel" "Directory" "${USER_FOLDER}"
    WriteINIStr "${USER_FOLDER}\VANTREL.INI" "vantrel" "UPSProgram" "$INSTDIR\ups-shutdown.cmd"
    FlushINI "${USER_FOLDER}\VANTREL.INI"
  ${EndIf}

  ; A shortcut starts in the folder that is the output path when it is made.
  SetOutPath "${USER_FOLDER}"
  CreateDirectory "$SMPROGRAMS\Vantrel"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel.lnk" "$INSTDIR\vantrel.exe" "" \
                 "$INSTDIR\vantrel.exe" 0
  CreateShortcut "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk" "$INSTDIR\uninstall.exe"

  ; Apps and Features: the version is the one that vantrel.exe itself carries.
  GetDLLVersion "$INSTDIR\vantrel.exe" $R0 $R1
  IntOp $R2 $R0 >> 16
  IntOp $R3 $R0 & 0xFFFF
  IntOp $R4 $R1 >> 16
  IntOp $R5 $R1 & 0xFFFF
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vantrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "$R2.$R3.$R4.$R5"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The event viewer shows the monitor's events as it wrote them through the message table in
  ; vantrel.exe (errors, warnings and information: 7).
  WriteRegExpandStr HKLM "${EVENTLOG_KEY}" "EventMessageFile" "$INSTDIR\vantrel.exe"
  WriteRegDWORD HKLM "${EVENTLOG_KEY}" "TypesSupported" 7
SectionEnd

; The Startup folder rather than the Run key: a shortcut has a start-in folder, which is where
; the log lies when VANTREL.INI names no Directory.
Section "Start with Windows (when this user logs on)" SecStartup
  SetShellVarContext current
  SetOutPath "${USER_FOLDER}"
  CreateShortcut "$SMSTARTUP\Vantrel.lnk" "$INSTDIR\vantrel.exe" "" "$INSTDIR\vantrel.exe" 0
SectionEnd

; A running monitor holds vantrel.exe, which can then be neither replaced nor removed: rather
; than leave half an installation, ask for its window to be closed first.
!macro REFUSE_WHILE_RUNNING
  FindWindow $R9 "MainWindow" "Vantrel"
  ${If} $R9 <> 0
    MessageBox MB_ICONEXCLAMATION|MB_OK \
      "Vantrel is running. Close its window, then start this again." /SD IDOK
    Abort
  ${EndIf}
!macroend

; Installed again without the start with Windows, the earlier installation's start goes too.
Section "-Startup as chosen"
  ${IfNot} ${SectionIsSelected} ${SecStartup}
    SetShellVarContext current
    Delete "$SMSTARTUP\Vantrel.lnk"
  ${EndIf}
SectionEnd

Function .onInit
  !insertmacro PROGRAMS_VIEW
  !insertmacro REFUSE_WHILE_RUNNING
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOSTARTUP" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecStartup} 0
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro PROGRAMS_VIEW
  !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMSTARTUP\Vantrel.lnk"
  Delete "$SMPROGRAMS\Vantrel\Vantrel.lnk"
  Delete "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk"
  RMDir "$SMPROGRAMS\Vantrel"
  Delete "$INSTDIR\vantrel.exe"
  Delete "$INSTDIR\torvi.exe"
  Delete "$INSTDIR\ups-shutdown.cmd"
  Delete "$INSTDIR\VANTREL-example.INI"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a log or settings that the user keeps here stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${EVENTLOG_KEY}"
SectionEnd
