; The installer and uninstaller of the Windows program: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\mijutong, with a Start-menu shortcut and an uninstall entry under HKCU; /S is silent.
; Built by the Windows build (target mj_setup): makensis -DPROGRAM=… -DICON=… -DOUTFILE=… installer.nsi
; The program is 64-bit: so is its installer (which Wine without its 32-bit half can run too).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define VERSION "1.6"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\mijutong"
!define EMULATION_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
!include "FileFunc.nsh"

Name "觅剧通 ${VERSION}"
Caption "觅剧通 ${VERSION} 安装"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\mijutong"
ShowInstDetails show
ShowUninstDetails show

LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "觅剧通"
VIAddVersionKey /LANG=2052 "FileDescription" "觅剧通 ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "觅剧通"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 觅剧通"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A running program is asked to end as at the end of the session (its message window takes the registered
; message), and is waited for: its files can then be replaced or removed.
!macro EndRunningProgram
    System::Call 'user32::RegisterWindowMessageW(w "mijutong.end") i .r1'
    StrCpy $3 0
    loop:
        System::Call 'user32::FindWindowExW(p -3, p 0, w "mjQueue", p 0) p .r0'
        StrCmp $0 0 done
        IntCmp $3 0 0 0 +2
            System::Call 'user32::SendMessageTimeoutW(p r0, i r1, p 0, p 0, i 2, i 5000, *p .r2)'
        IntOp $3 $3 + 1
        IntCmp $3 100 done
        Sleep 100
        Goto loop
    done:
!macroend

Function .onInit
    SetShellVarContext current
    !insertmacro EndRunningProgram
FunctionEnd

Function un.onInit
    SetShellVarContext current
    !insertmacro EndRunningProgram
FunctionEnd

Section "觅剧通"
    SetOutPath "$INSTDIR"
    File "/oname=mijutong.exe" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\觅剧通.lnk" "$INSTDIR\mijutong.exe" "" "$INSTDIR\mijutong.exe" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "觅剧通"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "觅剧通"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mijutong.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Everything the installer made and what the program itself leaves: its engine folder, the skin files it writes
; to the temporary folder, and its browser emulation value.
Section "Uninstall"
    Delete "$INSTDIR\mijutong.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\觅剧通.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegValue HKCU "${EMULATION_KEY}" "mijutong.exe"
    RMDir /r "$LOCALAPPDATA\mijutong"
    Delete "$TEMP\midnight.skn"
    Delete "$TEMP\amber.skn"
    Delete "$TEMP\meadow.skn"
    Delete "$TEMP\slate.skn"
    Delete "$TEMP\pixel.skn"
    Delete "$TEMP\aqua.skn"
    Delete "$TEMP\ivory.skn"
    Delete "$TEMP\classic.skn"
SectionEnd
