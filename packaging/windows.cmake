# The Windows packages hold the two programs, the readme and the licence, all in one folder.
install(TARGETS parafold parafold-cli RUNTIME DESTINATION . COMPONENT program)
# The texts with CR LF line ends, which every Notepad shows as lines.
configure_file(${PROJECT_SOURCE_DIR}/ui/win32/README.txt README.txt @ONLY NEWLINE_STYLE WIN32)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION . COMPONENT program)

set(CPACK_PACKAGE_FILE_NAME Parafold-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Parafold)
# One name for every version, so that a new one finds the entries an earlier one made.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Parafold)
# One Start menu shortcut, to the window; the programs stand at the top of the install folder.
set(CPACK_PACKAGE_EXECUTABLES Parafold Parafold)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Parafold;program;/")
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/ui/win32/README.txt)
# The NSIS script below is written as NSIS reads it, backslashes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Parafold)
set(CPACK_NSIS_DISPLAY_NAME Parafold)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/win32/parafold.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/win32/parafold.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Parafold.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN Parafold.exe)
# The installed-programs entry's links: the home page for both.
set(CPACK_NSIS_URL_INFO_ABOUT ${PROJECT_HOMEPAGE_URL})
set(CPACK_NSIS_HELP_LINK ${PROJECT_HOMEPAGE_URL})
# Nothing is removed before the user has confirmed the install: a new version is written over
# the old one in place (the files are the same set), in the folder the old one was given.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)

set(uninstallKey [[Software\Microsoft\Windows\CurrentVersion\Uninstall\Parafold]])
set(appPathsKey [[Software\Microsoft\Windows\CurrentVersion\App Paths\Parafold.exe]])
set(vendorKey [[Software\The Parafold developers]])
set(classes [[Software\Classes]])
# Debian's makensis builds a 32-bit installer by default, which fails under 64-bit Wine.
string(CONFIGURE [[
Target amd64-unicode
!include FileFunc.nsh
!include LogicLib.nsh
!include WordFunc.nsh
# A file that cannot be written fails the install (in silent mode too, where NSIS would
# otherwise skip it and report success): Retry or Cancel, never Ignore.
AllowSkipFiles off

# Parafold's programs in a folder are replaced or removed only while neither runs: the file of a
# running program cannot be opened for writing. Retry waits for the user to close it; Cancel,
# the answer in silent mode, stops with status 2 before anything is changed.
!macro ParafoldRunningCheck un
Function ${un}ParafoldRefuseWhileRunning  # the folder on the stack
  Exch $0
  Push $1
  Push $2
  ${Do}
    StrCpy $2 ""
    ${If} ${FileExists} "$0\parafold-cli.exe"
      ClearErrors
      FileOpen $1 "$0\parafold-cli.exe" a
      ${If} ${Errors}
        StrCpy $2 "parafold-cli.exe"
      ${Else}
        FileClose $1
      ${EndIf}
    ${EndIf}
    ${If} ${FileExists} "$0\Parafold.exe"
      ClearErrors
      FileOpen $1 "$0\Parafold.exe" a
      ${If} ${Errors}
        StrCpy $2 "Parafold.exe"
      ${Else}
        FileClose $1
      ${EndIf}
    ${EndIf}
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    DetailPrint "$0\$2 is running"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$2 is running from $0, or its file cannot be written.$\n$\nClose Parafold, then press Retry; Cancel leaves Parafold as it is." /SD IDCANCEL IDRETRY parafold_retry
    SetErrorLevel 2
    Abort "$2 is running from $0"
    parafold_retry:
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro ParafoldRunningCheck ""
!insertmacro ParafoldRunningCheck "un."

# A version older than the one installed: the user is warned and may go on; in silent mode it
# is refused with status 2 (an older version is only ever installed by someone who chose to).
Function ParafoldRefuseDowngrade
  ReadRegStr $0 SHCTX "@uninstallKey@" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "@PROJECT_VERSION@" $1
    ${If} $1 == 1
      MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Parafold $0 is installed, which is newer than this version, @PROJECT_VERSION@.$\n$\nPress OK to replace it with the older version, or Cancel to keep it." /SD IDCANCEL IDOK parafold_downgrade
      SetErrorLevel 2
      RMDir "$INSTDIR"  # made by the install step, and still empty
      Abort "Parafold $0 is newer than this version"
      parafold_downgrade:
    ${EndIf}
  ${EndIf}
FunctionEnd
# Asked before the first page; a silent install asks at its install step (below).
!define MUI_CUSTOMFUNCTION_GUIINIT ParafoldRefuseDowngrade

# A new version goes where the last one was installed; /D= still chooses.
InstallDirRegKey HKLM "@vendorKey@\Parafold" ""
# The footer names the program, not the tool that built the installer (CPack's own setting adds
# a /TRIM option that Linux's makensis refuses).
BrandingText "Parafold @PROJECT_VERSION@"
VIProductVersion @PROJECT_VERSION@.0
VIFileVersion @PROJECT_VERSION@.0
VIAddVersionKey /LANG=1033 ProductName "Parafold"
VIAddVersionKey /LANG=1033 CompanyName "The Parafold developers"
VIAddVersionKey /LANG=1033 FileDescription "Parafold Setup"
VIAddVersionKey /LANG=1033 FileVersion "@PROJECT_VERSION@"
VIAddVersionKey /LANG=1033 ProductVersion "@PROJECT_VERSION@"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 The Parafold developers. MIT License."
VIAddVersionKey /LANG=1033 OriginalFilename "Parafold-@PROJECT_VERSION@-win64.exe"
# "Run Parafold" on the last page starts it through the shell, as the user: started by the
# installer it would run elevated, and an elevated window takes no file dropped from Explorer.
!define MUI_FINISHPAGE_RUN_FUNCTION RunParafoldAsUser
Function RunParafoldAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\Parafold.exe"'
FunctionEnd
# The installer's own key goes with the uninstaller's, and the vendor's with them when empty.
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "@vendorKey@"
FunctionEnd
]] CPACK_NSIS_DEFINES @ONLY)

# At the install step, after the user confirmed: a copy installed in another folder is
# uninstalled there; one in this folder is overwritten.
string(CONFIGURE [[
  ${If} ${Silent}
    Call ParafoldRefuseDowngrade
  ${EndIf}
  Push $INSTDIR
  Call ParafoldRefuseWhileRunning
  ReadRegStr $0 SHCTX "@vendorKey@\Parafold" ""
  StrCmp $0 "" parafold_no_other_copy
  StrCmp $0 $INSTDIR parafold_no_other_copy
  IfFileExists "$0\Uninstall.exe" 0 parafold_no_other_copy
  Push $0
  Call ParafoldRefuseWhileRunning
  DetailPrint "Removing the copy in $0"
  ClearErrors
  ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
  ${If} ${Errors}
  ${OrIf} $1 != 0
    SetErrorLevel 2
    Abort "The copy in $0 could not be removed"
  ${EndIf}
  Delete "$0\Uninstall.exe"
  RMDir "$0"
  parafold_no_other_copy:
]] CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS @ONLY)

# The installed-programs entry as Windows documents it; "Open with" for text files without
# ever becoming their default: the application's own key lists the types it takes, and .txt
# only names it among the others; and App Paths, through which Run (Win+R) and `start` find
# Parafold by name.
string(CONFIGURE [[
  WriteRegStr SHCTX "@uninstallKey@" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "@uninstallKey@" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "@uninstallKey@" "NoModify" 1
  WriteRegDWORD SHCTX "@uninstallKey@" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "@uninstallKey@" "EstimatedSize" $0
  WriteRegStr SHCTX "@classes@\Applications\Parafold.exe" "FriendlyAppName" "Parafold"
  WriteRegStr SHCTX "@classes@\Applications\Parafold.exe\SupportedTypes" ".txt" ""
  WriteRegStr SHCTX "@classes@\Applications\Parafold.exe\DefaultIcon" "" '"$INSTDIR\Parafold.exe",0'
  WriteRegStr SHCTX "@classes@\Applications\Parafold.exe\shell\open\command" "" '"$INSTDIR\Parafold.exe" "%1"'
  WriteRegStr SHCTX "@classes@\.txt\OpenWithList\Parafold.exe" "" ""
  WriteRegStr SHCTX "@appPathsKey@" "" "$INSTDIR\Parafold.exe"
  WriteRegStr SHCTX "@appPathsKey@" "Path" "$INSTDIR"
]] CPACK_NSIS_EXTRA_INSTALL_COMMANDS @ONLY)
# The uninstaller too removes nothing while Parafold runs, or it would leave the running exe
# behind without its entry in the installed programs.
string(CONFIGURE [[
  Push $INSTDIR
  Call un.ParafoldRefuseWhileRunning
  DeleteRegKey SHCTX "@appPathsKey@"
  DeleteRegKey SHCTX "@classes@\Applications\Parafold.exe"
  DeleteRegKey SHCTX "@classes@\.txt\OpenWithList\Parafold.exe"
  DeleteRegKey /ifempty SHCTX "@classes@\.txt\OpenWithList"
  DeleteRegKey /ifempty SHCTX "@classes@\.txt"
]] CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS @ONLY)
