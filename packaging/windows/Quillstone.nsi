; The Windows installer of Quillstone, for 64-bit Windows, built by makensis from a staged tree:
;
;   makensis -WX -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE [-DHAS_APP] Quillstone.nsi
;
; STAGE is what stage.py made (bundle/, presets/, program/ and their lists in files.nsh); HAS_APP
; when program/ holds the standalone app. It installs, for every user of the machine:
;   the VST3 bundle      into C:\Program Files\Common Files\VST3\Quillstone.vst3
;   the factory presets  into C:\ProgramData\VST3 Presets\Kalyt\Quillstone
;   the app and the docs into the installation folder (C:\Program Files\Kalyt\Quillstone unless
;                        chosen otherwise), the app with a Start-menu entry
; and registers its uninstaller with Windows. An earlier version found there is uninstalled first,
; by its own uninstaller, which knows its own files. The uninstaller removes what was installed,
; file by file, and the folders the installer made, when they are empty again: presets the user
; saved into the presets folder, and anything of others in the shared folders, stay.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
CRCCheck on
RequestExecutionLevel admin

!ifndef VERSION | STAGE | OUTFILE
    !error "VERSION, STAGE and OUTFILE are to be defined (-DVERSION=... -DSTAGE=... -DOUTFILE=...)"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${STAGE}/files.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillstone"
!define BUNDLE_FOLDER "$COMMONFILES64\VST3\Quillstone.vst3"
!define PRESETS_FOLDER "$APPDATA\VST3 Presets\Kalyt\Quillstone"
!define UNINSTALLER "Uninstall.exe"

Name "Quillstone ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kalyt\Quillstone"
; An update goes where the last version went, unless /D= or the directory page says otherwise.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kalyt Quillstone ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Quillstone"
VIAddVersionKey /LANG=1033 "CompanyName" "Kalyt"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillstone ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Kalyt, under the GNU Affero General Public License version 3"

; The outermost folder the installer made on the way to each of the three destinations (empty when
; the destination was there already), kept in the uninstall key for the uninstaller.
Var MadeProgramFolder
Var MadeBundleFolder
Var MadePresetsFolder

!ifdef HAS_APP
    !define WELCOME_PROGRAM "- the standalone app with a Start-menu entry, and the user's guide."
!else
    !define WELCOME_PROGRAM "- the user's guide."
!endif

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Quillstone ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs Quillstone, the passive program equaliser by Kalyt, for every user of this computer:$\r$\n$\r$\n\
- the VST3 plug-in, in $\"Common Files\VST3$\", where every VST3 host looks;$\r$\n\
- its twenty factory presets, in $\"ProgramData\VST3 Presets\Kalyt\Quillstone$\";$\r$\n\
${WELCOME_PROGRAM}$\r$\n$\r$\n\
It needs administrator rights: Windows asks for them when the installer starts. An earlier version is replaced.$\r$\n$\r$\n\
Close your audio programs before you go on."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/program/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Both the installer and the uninstaller write where only an administrator may.
!macro RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP|MB_OK "Quillstone is installed for every user of this computer, which needs administrator rights.$\r$\n$\r$\nRun this program again as an administrator (right-click it, then $\"Run as administrator$\")." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    SetShellVarContext all
    !insertmacro RequireAdministrator
FunctionEnd

Function un.onInit
    SetShellVarContext all
    !insertmacro RequireAdministrator
FunctionEnd

; OutermostMissing PATH VAR: sets VAR to the outermost folder of PATH that does not exist yet, or
; to "" when PATH exists.
!macro OutermostMissing path result
    StrCpy ${result} ""
    StrCpy $R9 "${path}"
    ${DoWhile} $R9 != ""
        ${If} ${FileExists} "$R9\*.*"
            ${Break}
        ${EndIf}
        StrCpy ${result} $R9
        ${GetParent} $R9 $R9
    ${Loop}
!macroend

; RemoveMadeFolders PATH OUTERMOST: removes the folder PATH and, up to OUTERMOST (what
; OutermostMissing gave when it was made), its parents, each only when it is empty.
!macro RemoveMadeFolders path outermost
    RMDir "${path}"
    StrCpy $R9 "${path}"
    ${If} "${outermost}" != ""
        ${DoWhile} $R9 != "${outermost}"
            ${GetParent} $R9 $R9
            ${IfThen} $R9 == "" ${|} ${Break} ${|}
            RMDir $R9
        ${Loop}
    ${EndIf}
!macroend

; An installed version, this one or another, is taken away by its own uninstaller first, which
; removes exactly the files it installed; then nothing of it is left for the new files to mix with.
Function RemoveInstalledVersion
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "MadeProgramFolder"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
        Return
    ${EndIf}
    DetailPrint "Removing the installed version from $0"
    ; _?= runs the uninstaller in place, so that ExecWait waits for it to finish.
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
        MessageBox MB_ICONSTOP|MB_OK "The installed version of Quillstone in $0 could not be removed (its uninstaller ended with $1). Uninstall it from Settings > Apps, then run this installer again." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ; Running in place, it could not delete itself nor the folder it is in.
    Delete "$0\${UNINSTALLER}"
    !insertmacro RemoveMadeFolders "$0" "$2"
FunctionEnd

Section "Quillstone" SectionQuillstone
    SectionIn RO
    Call RemoveInstalledVersion

    !insertmacro OutermostMissing "$INSTDIR" $MadeProgramFolder
    !insertmacro OutermostMissing "${BUNDLE_FOLDER}" $MadeBundleFolder
    !insertmacro OutermostMissing "${PRESETS_FOLDER}" $MadePresetsFolder

    !insertmacro InstallProgram
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    !insertmacro InstallBundle
    !insertmacro InstallPresets

!ifdef HAS_APP
    CreateShortcut "$SMPROGRAMS\Quillstone.lnk" "$INSTDIR\Quillstone.exe" "" "$INSTDIR\Quillstone.exe" 0 \
        SW_SHOWNORMAL "" "Quillstone, the passive program equaliser"
    !define DISPLAY_ICON "$INSTDIR\Quillstone.exe"
!else
    !define DISPLAY_ICON "$INSTDIR\${UNINSTALLER}"
!endif

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillstone"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kalyt"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${DISPLAY_ICON}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeProgramFolder" "$MadeProgramFolder"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeBundleFolder" "$MadeBundleFolder"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadePresetsFolder" "$MadePresetsFolder"
SectionEnd

Section "Uninstall"
    ReadRegStr $MadeProgramFolder HKLM "${UNINSTALL_KEY}" "MadeProgramFolder"
    ReadRegStr $MadeBundleFolder HKLM "${UNINSTALL_KEY}" "MadeBundleFolder"
    ReadRegStr $MadePresetsFolder HKLM "${UNINSTALL_KEY}" "MadePresetsFolder"

    Delete "$SMPROGRAMS\Quillstone.lnk"

    !insertmacro UninstallBundle
    !insertmacro RemoveMadeFolders "${BUNDLE_FOLDER}" "$MadeBundleFolder"

    ; The factory presets by name: a preset the user saved beside them stays, and so does its folder.
    !insertmacro UninstallPresets
    !insertmacro RemoveMadeFolders "${PRESETS_FOLDER}" "$MadePresetsFolder"

    !insertmacro UninstallProgram
    Delete "$INSTDIR\${UNINSTALLER}"
    !insertmacro RemoveMadeFolders "$INSTDIR" "$MadeProgramFolder"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
