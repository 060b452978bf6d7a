; The Windows installer: the VST3 where hosts look for every user's plug-ins, the application and
; the renderer in the programs folder with a Start-menu entry, and an uninstaller in the system's
; list of programs. makensis is given VERSION, MAKER, STAGE (the staged files) and OUTFILE.

; A 64-bit installer for a 64-bit plug-in: it starts only where the plug-in can run.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zarv"

Name "Zarv ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zarv"
BrandingText "${MAKER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Zarv"
    SetOutPath "$INSTDIR"
    File "${STAGE}\Zarv\Zarv.exe"
    File "${STAGE}\Zarv\zarv-render.exe"
    File "${STAGE}\Zarv\COPYING.txt"
    SetOutPath "$INSTDIR\licences"
    File "${STAGE}\Zarv\licences\*.txt"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\VST3\Zarv.vst3"
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Zarv.lnk" "$INSTDIR\Zarv.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zarv"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Zarv.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\Zarv.exe"
    Delete "$INSTDIR\zarv-render.exe"
    Delete "$INSTDIR\COPYING.txt"
    RMDir /r "$INSTDIR\licences"
    RMDir /r "$COMMONFILES64\VST3\Zarv.vst3"
    ; The VST3 folder only when nothing else is in it: other plug-ins live there too.
    RMDir "$COMMONFILES64\VST3"
    Delete "$SMPROGRAMS\Zarv.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
