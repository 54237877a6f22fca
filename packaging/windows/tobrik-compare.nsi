; The per-user installer of Tobrik文件夹比较工具: no administrator rights, the program in
; %LOCALAPPDATA%\Programs\tobrik-compare, a Start-menu shortcut and an entry in the user's
; list of installed programs. scripts/package_windows.sh builds it and passes what it needs:
;   /DVERSION /DPUBLISHER /DCOPYRIGHT /DLICENSE  (from cmake/project_info.cmake)
;   /DSTAGE (folder with tobrik_compare.exe and LICENSE.txt)  /DLICENSE_PAGE (the licence
;   in paragraphs, for the page to wrap)  /DICON  /DSIDE_BITMAP (the picture beside the first
;   and last pages)  /DOUTFILE  /DHEADER_TEMP (a scratch file for the header's stub)
Unicode true
; The program is x86-64 only; a 64-bit installer also runs where Wine has no 32-bit part.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; Windows 7 is the oldest the program runs on: the installer's header says so, and so does the
; uninstaller's, which is written from the same stub. makensis sets the subsystem version;
; for the system version it has no directive, and pe_os_version.sh sets it in the stub.
PESubsysVer 6.1
!ifndef HEADER_TEMP
  !error "HEADER_TEMP: a scratch file for the header (scripts/package_windows.sh passes one)"
!endif
!packhdr "${HEADER_TEMP}" 'sh "${__FILEDIR__}/pe_os_version.sh" "${HEADER_TEMP}" 6 1'
; A file that cannot be written stops the install (重试 or 取消), never skipped on to "success".
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinVer.nsh

!define NAME "Tobrik文件夹比较工具"
!define EXE "tobrik_compare.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tobrik-compare"
; What the installer and the uninstaller say while the program runs from the folder.
!define RUNNING_TEXT "${NAME} 正在运行。请先关闭它，然后点击“重试”。"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\tobrik-compare"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Stretched to the picture's place on the page, whose size follows the font and the dpi.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_BITMAP}"
!define MUI_ABORTWARNING
; Not the stock text: nothing of the system is replaced, so nothing needs closing first.
!define MUI_WELCOMEPAGE_TEXT "此程序将引导你完成 ${NAME} ${VERSION} 的安装。$\r$\n$\r$\n\
程序只安装给你自己使用，安装在你的用户文件夹中，不需要管理员权限。$\r$\n$\r$\n\
点击 [下一步(N)] 继续。"
; The licence asks nothing of a user: the page tells it and goes on, with no "I agree".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${NAME} 以 ${LICENSE} 许可证发布，可以自由使用、复制、修改和分发。\
点击 [下一步(N)] 继续。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
; Once the folder is chosen: a copy running there is found before the install begins.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ProgramMustBeClosed
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
; The stock text names the buttons in English.
LangString ^FileError_NoIgnore ${LANG_SIMPCHINESE} "无法写入文件：$\r$\n$\r$\n$0$\r$\n$\r$\n\
点击“重试”再次写入，或者点击“取消”停止安装。"

; The program is built for Windows 7 and later: an older system is told so, and nothing is
; installed (a silent install ends with exit code 2).
Function .onInit
  ${IfNot} ${AtLeastWin7}
    MessageBox MB_OK|MB_ICONSTOP "${NAME} 需要 Windows 7 或更高版本的 Windows，无法安装在这台电脑上。" \
      /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; A running copy holds its .exe, which then cannot be opened for writing (opening it changes
; nothing). 重试 looks again; 取消, and a silent install, end the installer with nothing
; changed and exit code 2, rather than stop half way with the old program left in place.
Function ProgramMustBeClosed
  retry:
  IfFileExists "$INSTDIR\${EXE}" 0 closed
  ClearErrors
  FileOpen $0 "$INSTDIR\${EXE}" a
  IfErrors running
  FileClose $0
  closed:
  Return
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
FunctionEnd

Section
  SetShellVarContext current
  ; Before anything is written; again here for a silent install, which shows no pages, and
  ; for a copy started since the folder was chosen.
  Call ProgramMustBeClosed
  ; The working folder of the shortcut and of the finish page's start. The installed program
  ; keeps its skin file in its own folder whatever folder it is started in (the uninstall
  ; entry's InstallLocation tells it that it is the installed copy).
  SetOutPath "$INSTDIR"
  File "${STAGE}\${EXE}"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
    SW_SHOWNORMAL "" "比较同一文件夹前后两次的快照，或者比较两个文件夹"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Deletes one of the program's own files and the temporary files it writes beside it ("." +
; name + ".<process>-<number>.tmp"), which a copy that was killed can leave.
!macro RemoveOwnFile NAME
  Delete "$INSTDIR\${NAME}"
  Delete "$INSTDIR\.${NAME}.*.tmp"
!macroend

Section "Uninstall"
  SetShellVarContext current
  ; A running copy holds its .exe: stop before anything is gone, rather than leave half.
  retry:
  ClearErrors
  Delete "$INSTDIR\${EXE}"
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
    Abort
  ${EndIf}
  ; What the program writes into its folder: the snapshots and the skin. The files are
  ; the user's only while the program runs; anything else in the folder stays.
  !insertmacro RemoveOwnFile "quorvel1.ini"
  !insertmacro RemoveOwnFile "quorvel2.ini"
  !insertmacro RemoveOwnFile "quorvel3.ini"
  !insertmacro RemoveOwnFile "pf.skn"
  Delete "$INSTDIR\.tobrik-probe-*"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only when empty: files the user put there keep their folder.
  RMDir "$INSTDIR"
SectionEnd
