; The Windows installer of the launcher (NSIS 3, makensis runs on Linux). packaging/windows/make-installer.sh
; passes the defines:
;   PRODUCT_NAME, IDENTIFIER, PUBLISHER, VERSION (dotted numbers), PROGRAM_DIR (zelvo-vpn.exe and
;   WebView2Loader.dll, stripped), ICON (the program's icon group), OUT_FILE.
;
; Per user, no administrator rights, into %LOCALAPPDATA%\Programs\<product> unless /D=<folder> (last on
; the command line, unquoted) names another. Run with /S over an installed copy (what the launcher's
; self-update does, naming its own folder with /D=) it waits for the running launcher to end, writes the
; new files beside the old ones and swaps them by rename only when every old file can be moved aside
; (else the old set stays or is put back), keeps the user's data and start-at-login value, and starts
; whichever launcher is complete: the new one, or the old one again with a setup log line saying why.
; An older version than the installed one is refused unless /ALLOWDOWNGRADE is given.
; Exit codes: 0 done, 1 cancelled or failed (NSIS's own), 2 the launcher did not end in time or a
; file of the program stayed in use (nothing changed), 3 a newer version is installed (nothing
; changed), 4 the new files could not be written (nothing changed).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma
; With a code-signing certificate, make-installer.sh names its signing command: the uninstaller is
; signed as it is made, so the one an install writes carries the signature.
!ifdef AUTHENTICODE_SIGN
  !uninstfinalize `${AUTHENTICODE_SIGN} "%1"` = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "nsDialogs.nsh"

!define PROGRAM_FILE "zelvo-vpn.exe"
!define LOADER_FILE "WebView2Loader.dll"
!define UNINSTALLER_FILE "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "DiverIVE"
; The launcher holds this mutex for as long as it runs (its single-instance guard).
!define INSTANCE_MUTEX "${IDENTIFIER}-sim"
!define WEBVIEW2_CLIENT_KEY "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
; How long an update waits for the launcher that started it to end and let go of its files.
!define WAIT_MILLISECONDS 30000
!define EXIT_LAUNCHER_STILL_RUNNING 2
!define EXIT_NEWER_INSTALLED 3
!define EXIT_NOT_WRITTEN 4
; Beside the program's files while they are swapped: the new set, then the old one until it is gone.
!define NEW_SUFFIX ".new"
!define OLD_SUFFIX ".old"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
; An update goes where the launcher that starts it is: it names its own folder with /D=. Nothing
; else (no registry value another program could change) moves the folder.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

Icon "${ICON}"
UninstallIcon "${ICON}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "zelvo-vpn-${VERSION}-setup.exe"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var IsUpdate
Var Deadline
Var ExitCode
; The uninstaller's one choice: BST_CHECKED removes the user's data too (the box, or /REMOVEDATA).
Var UnRemoveData
Var UnRemoveDataBox
Var WritingNewFiles

; ---- pages
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

; One plain page: what goes, and one box for the user's data (kept unless ticked).
UninstPage custom un.ConfirmPageShow un.ConfirmPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; Russian first: the page's own language, and the one shown where neither matches the system's.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString LauncherRunning ${LANG_RUSSIAN} "${PRODUCT_NAME} сейчас запущен. Закройте его (значок в области уведомлений → «Закрыть ${PRODUCT_NAME}») и нажмите «Повтор»."
LangString LauncherRunning ${LANG_ENGLISH} "${PRODUCT_NAME} is running. Quit it (notification area icon → «Quit ${PRODUCT_NAME}» or «Закрыть ${PRODUCT_NAME}») and press Retry."
LangString WebView2Missing ${LANG_RUSSIAN} "Для работы ${PRODUCT_NAME} нужна среда Microsoft Edge WebView2 Runtime, а на этом компьютере её нет.$\r$\n$\r$\nСкачайте её у Microsoft:$\r$\n${WEBVIEW2_DOWNLOAD}$\r$\n$\r$\nОткрыть страницу загрузки сейчас?"
LangString WebView2Missing ${LANG_ENGLISH} "${PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nDownload it from Microsoft:$\r$\n${WEBVIEW2_DOWNLOAD}$\r$\n$\r$\nOpen the download page now?"
LangString FilesBusy ${LANG_RUSSIAN} "Не удалось заменить файлы ${PRODUCT_NAME}: они заняты другой программой."
LangString FilesBusy ${LANG_ENGLISH} "The files of ${PRODUCT_NAME} could not be replaced: another program is using them."
LangString NewerInstalled ${LANG_RUSSIAN} "Уже установлена более новая версия ${PRODUCT_NAME}. Версия ${VERSION} не установлена."
LangString NewerInstalled ${LANG_ENGLISH} "A newer version of ${PRODUCT_NAME} is already installed. Version ${VERSION} was not installed."
LangString NotWritten ${LANG_RUSSIAN} "Не удалось записать файлы ${PRODUCT_NAME} (возможно, диск заполнен). Прежняя версия не изменена."
LangString NotWritten ${LANG_ENGLISH} "The files of ${PRODUCT_NAME} could not be written (the disk may be full). The previous version is unchanged."
LangString UnConfirmTitle ${LANG_RUSSIAN} "Удаление ${PRODUCT_NAME}"
LangString UnConfirmTitle ${LANG_ENGLISH} "Uninstall ${PRODUCT_NAME}"
LangString UnConfirmSubtitle ${LANG_RUSSIAN} "${PRODUCT_NAME} будет удалён с этого компьютера."
LangString UnConfirmSubtitle ${LANG_ENGLISH} "${PRODUCT_NAME} will be removed from this computer."
LangString UnConfirmFolder ${LANG_RUSSIAN} "Программа будет удалена из папки:"
LangString UnConfirmFolder ${LANG_ENGLISH} "The program will be removed from this folder:"
LangString UnDataCheckbox ${LANG_RUSSIAN} "Также удалить мои данные входа и настройки"
LangString UnDataCheckbox ${LANG_ENGLISH} "Also remove my sign-in data and settings"

; ---- shared helpers, once for the installer and once ("un.") for the uninstaller

!macro SetupHelpers PREFIX
; Appends "[<seconds since 1970 UTC>] <line>" to the setup log in the user's data folder (UTF-16 with
; a byte order mark, LF line ends). Failures are ignored. Takes the line from the stack.
Function ${PREFIX}AppendToSetupLog
  Exch $0
  Push $1
  Push $2
  Push $3
  CreateDirectory "$LOCALAPPDATA\${PRODUCT_NAME}"
  ClearErrors
  FileOpen $1 "$LOCALAPPDATA\${PRODUCT_NAME}\setup.log" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END $2
    ${If} $2 == 0
      FileWriteWord $1 0xFEFF
    ${EndIf}
    System::Call 'kernel32::GetSystemTimeAsFileTime(*l .r3)'
    System::Int64Op $3 / 10000000
    Pop $3
    System::Int64Op $3 - 11644473600
    Pop $3
    FileWriteUTF16LE $1 "[$3] $0$\n"
    FileClose $1
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Pushes 1 while a launcher of this user runs (its instance mutex exists), else 0.
Function ${PREFIX}LauncherRunning
  Push $0
  Push $1
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
  Pop $0
  Exch $1
FunctionEnd

; Starts the shared time budget for waiting on the launcher.
Function ${PREFIX}StartWaiting
  Push $0
  System::Call 'kernel32::GetTickCount64() l.r0'
  System::Int64Op $0 + ${WAIT_MILLISECONDS}
  Pop $Deadline
  Pop $0
FunctionEnd

; Pushes 1 once the budget is spent, else sleeps a quarter second and pushes 0.
Function ${PREFIX}WaitALittle
  Push $0
  System::Call 'kernel32::GetTickCount64() l.r0'
  System::Int64Op $0 < $Deadline
  Pop $0
  ${If} $0 == 1
    Sleep 250
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Exch $0
FunctionEnd

; Waits until no launcher runs. Silent: up to the budget, then pushes 0. Interactive: asks the user to
; quit it, Retry or Cancel (pushes 0 on Cancel). Pushes 1 when none runs.
Function ${PREFIX}WaitForLauncherToEnd
  Push $0
  Call ${PREFIX}StartWaiting
  Call ${PREFIX}LauncherRunning
  Pop $0
  ${If} $0 == 1
    Push "waiting for the running launcher to end"
    Call ${PREFIX}AppendToSetupLog
  ${EndIf}
  ${DoWhile} $0 == 1
    ${If} ${Silent}
      Call ${PREFIX}WaitALittle
      Pop $0
      ${If} $0 == 1
        Push "the launcher is still running after ${WAIT_MILLISECONDS} ms; nothing was changed"
        Call ${PREFIX}AppendToSetupLog
        StrCpy $0 0
        Exch $0
        Return
      ${EndIf}
    ${Else}
      ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherRunning)" IDCANCEL`
        StrCpy $0 0
        Exch $0
        Return
      ${EndIf}
    ${EndIf}
    Call ${PREFIX}LauncherRunning
    Pop $0
  ${Loop}
  StrCpy $0 1
  Exch $0
FunctionEnd

!macroend

!insertmacro SetupHelpers ""
!insertmacro SetupHelpers "un."

; ---- the program's files, replaced all together or not at all

; Runs COMMAND on the name of each program file with SUFFIX (e.g. deletes what an interrupted update left).
!macro ForEachProgramFile COMMAND SUFFIX
  ${COMMAND} "$INSTDIR\${PROGRAM_FILE}${SUFFIX}"
  ${COMMAND} "$INSTDIR\${LOADER_FILE}${SUFFIX}"
!macroend

; Renames a file, retrying while the budget lasts (a program that just ended, or a scanner that opened
; the file, may hold it a moment longer). Push the source, then the target; pushes 1 once it is moved,
; else 0.
Function MoveWithRetry
  Exch $1
  Exch
  Exch $0
  Push $2
  ${Do}
    ClearErrors
    Rename "$0" "$1"
    ${IfNot} ${Errors}
      StrCpy $2 1
      ${Break}
    ${EndIf}
    Call WaitALittle
    Pop $2
    ${If} $2 == 1
      Push "could not move $0 aside: it is in use"
      Call AppendToSetupLog
      StrCpy $2 0
      ${Break}
    ${EndIf}
  ${Loop}
  Exch $2
  Exch
  Pop $0
  Exch
  Pop $1
FunctionEnd

; Moves the old program file NAME aside into NAME.old within the budget; on failure sets the reason
; ($1) and leaves for put_back. FLAG (a register) becomes 1 once it is moved.
!macro MoveAside NAME FLAG
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    Push "$INSTDIR\${NAME}"
    Push "$INSTDIR\${NAME}${OLD_SUFFIX}"
    Call MoveWithRetry
    Pop ${FLAG}
    ${If} ${FLAG} == 0
      StrCpy $1 "${NAME} stayed in use by another program"
      Goto put_back
    ${EndIf}
  ${EndIf}
!macroend

; Writes the new program files beside the old ones (NAME.new), then moves every old file aside and
; the new ones into place. When a new file cannot be written or an old one stays in use, whatever was
; moved goes back and the new files are deleted: the folder holds the old set as it was. Pushes "" when
; the new set is in place, else the reason (and sets $ExitCode).
Function ReplaceProgramFiles
  Push $0
  Push $1
  Push $R0
  Push $R1
  StrCpy $1 ""
  StrCpy $R0 0
  StrCpy $R1 0
  !insertmacro ForEachProgramFile Delete "${NEW_SUFFIX}"
  !insertmacro ForEachProgramFile Delete "${OLD_SUFFIX}"
  ClearErrors
  SetOutPath "$INSTDIR"
  ; A write that fails part-way (a full disk) ends the section at once: .onInstFailed takes it from there.
  StrCpy $WritingNewFiles 1
  File "/oname=${PROGRAM_FILE}${NEW_SUFFIX}" "${PROGRAM_DIR}\${PROGRAM_FILE}"
  File "/oname=${LOADER_FILE}${NEW_SUFFIX}" "${PROGRAM_DIR}\${LOADER_FILE}"
  StrCpy $WritingNewFiles 0
  ${If} ${Errors}
    !insertmacro ForEachProgramFile Delete "${NEW_SUFFIX}"
    StrCpy $ExitCode ${EXIT_NOT_WRITTEN}
    StrCpy $1 "the new files could not be written into $INSTDIR"
    Goto done
  ${EndIf}

  !insertmacro MoveAside "${PROGRAM_FILE}" $R0
  !insertmacro MoveAside "${LOADER_FILE}" $R1
  ClearErrors
  Rename "$INSTDIR\${PROGRAM_FILE}${NEW_SUFFIX}" "$INSTDIR\${PROGRAM_FILE}"
  Rename "$INSTDIR\${LOADER_FILE}${NEW_SUFFIX}" "$INSTDIR\${LOADER_FILE}"
  ${If} ${Errors}
    StrCpy $1 "the new files could not be put in place"
    ; A new file that was put in place goes again, so that the old one can come back.
    ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM_FILE}${NEW_SUFFIX}"
      Delete "$INSTDIR\${PROGRAM_FILE}"
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${LOADER_FILE}${NEW_SUFFIX}"
      Delete "$INSTDIR\${LOADER_FILE}"
    ${EndIf}
    Goto put_back
  ${EndIf}
  ; The old set is no longer needed; a file that cannot go yet is removed by the next setup.
  !insertmacro ForEachProgramFile Delete "${OLD_SUFFIX}"
  Goto done

  put_back:
  ${If} $R0 == 1
    ClearErrors
    Rename "$INSTDIR\${PROGRAM_FILE}${OLD_SUFFIX}" "$INSTDIR\${PROGRAM_FILE}"
    ${If} ${Errors}
      Push "could not put the previous ${PROGRAM_FILE} back"
      Call AppendToSetupLog
    ${EndIf}
  ${EndIf}
  ${If} $R1 == 1
    ClearErrors
    Rename "$INSTDIR\${LOADER_FILE}${OLD_SUFFIX}" "$INSTDIR\${LOADER_FILE}"
    ${If} ${Errors}
      Push "could not put the previous ${LOADER_FILE} back"
      Call AppendToSetupLog
    ${EndIf}
  ${EndIf}
  !insertmacro ForEachProgramFile Delete "${NEW_SUFFIX}"
  StrCpy $ExitCode ${EXIT_LAUNCHER_STILL_RUNNING}

  done:
  Pop $R1
  Pop $R0
  Exch $1
  Exch
  Pop $0
FunctionEnd

; Pushes "" when this version may be installed over the copy in $INSTDIR, else the reason: the copy is
; newer and /ALLOWDOWNGRADE was not given.
Function RefuseDowngrade
  Push $0
  Push $1
  StrCpy $1 ""
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLOWDOWNGRADE" $0
    ${If} ${Errors}
      ClearErrors
      ${GetFileVersion} "$INSTDIR\${PROGRAM_FILE}" $0
      ${IfNot} ${Errors}
        ${VersionCompare} $0 "${VERSION}.0" $1
        ${If} $1 == 1
          StrCpy $1 "the installed copy is version $0, newer than ${VERSION} (/ALLOWDOWNGRADE installs an older version)"
        ${Else}
          StrCpy $1 ""
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Exch $1
  Exch
  Pop $0
FunctionEnd

; Ends the setup with $ExitCode without having changed the program, logging why (from the stack). A
; silent update starts the launcher that is there again: it ended for this update.
Function EndWithoutChange
  Exch $0
  ${If} $IsUpdate == 1
    Push "setup ${VERSION}: the update did not apply: $0"
  ${Else}
    Push "setup ${VERSION}: not installed: $0"
  ${EndIf}
  Call AppendToSetupLog
  ${If} $IsUpdate == 1
  ${AndIf} ${Silent}
  ${AndIf} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    ClearErrors
    Exec '"$INSTDIR\${PROGRAM_FILE}"'
    ${If} ${Errors}
      Push "could not start the previous launcher again: $INSTDIR\${PROGRAM_FILE}"
    ${Else}
      Push "started the previous launcher again: $INSTDIR\${PROGRAM_FILE}"
    ${EndIf}
    Call AppendToSetupLog
  ${EndIf}
  SetErrorLevel $ExitCode
  Quit
FunctionEnd

; Pushes 1 when a command line (pushed first) starts the program (pushed second): the program's path,
; quoted or not, alone or followed by arguments; else 0. Paths compare as Windows compares them,
; without regard to case.
Function un.CommandStartsProgram
  Exch $1
  Exch
  Exch $0
  Push $2
  Push $3
  Push $4
  StrLen $2 $1
  StrCpy $4 0
  StrCpy $3 $0 1
  ${If} $3 == '"'
    StrCpy $3 $0 $2 1
    ${If} $3 == $1
      IntOp $2 $2 + 1
      StrCpy $3 $0 2 $2
      ${If} $3 == '"'
      ${OrIf} $3 == '" '
        StrCpy $4 1
      ${EndIf}
    ${EndIf}
  ${ElseIf} $2 > 0
    StrCpy $3 $0 $2
    ${If} $3 == $1
      StrCpy $3 $0 1 $2
      ${If} $3 == ""
      ${OrIf} $3 == " "
        StrCpy $4 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Exch $4
  Exch
  Pop $3
  Exch
  Pop $2
  Exch
  Pop $0
  Exch
  Pop $1
FunctionEnd

; Pushes the WebView2 Runtime's version as the launcher reads it ("pv" under the runtime's EdgeUpdate
; client, machine-wide in either registry view or per user), or "" when it is missing.
Function WebView2Version
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "${WEBVIEW2_CLIENT_KEY}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    SetRegView 64
    ReadRegStr $0 HKLM "${WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  SetRegView default
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "${WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

; NSIS ends the section itself when a file's bytes cannot be written (a full disk): nothing of the old
; set has moved yet, so the new files written so far go, and the setup ends as one whose new files could
; not be written (exit 4), starting the old launcher again where an update stopped it.
Function .onInstFailed
  ${If} $WritingNewFiles == 1
    StrCpy $WritingNewFiles 0
    !insertmacro ForEachProgramFile Delete "${NEW_SUFFIX}"
    StrCpy $ExitCode ${EXIT_NOT_WRITTEN}
    MessageBox MB_OK|MB_ICONSTOP "$(NotWritten)" /SD IDOK
    Push "the new files could not be written into $INSTDIR"
    Call EndWithoutChange
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $IsUpdate 0
  StrCpy $ExitCode ""
  StrCpy $WritingNewFiles 0
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    StrCpy $IsUpdate 1
  ${EndIf}
FunctionEnd

Section "-Program"
  SetShellVarContext current
  ${If} $IsUpdate == 1
    Push "setup ${VERSION}: updating the copy in $INSTDIR"
  ${Else}
    Push "setup ${VERSION}: installing into $INSTDIR"
  ${EndIf}
  Call AppendToSetupLog

  Call WaitForLauncherToEnd
  Pop $0
  ${If} $0 == 0
    SetErrorLevel ${EXIT_LAUNCHER_STILL_RUNNING}
    Quit
  ${EndIf}

  Call RefuseDowngrade
  Pop $0
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(NewerInstalled)" /SD IDOK
    StrCpy $ExitCode ${EXIT_NEWER_INSTALLED}
    Push $0
    Call EndWithoutChange
  ${EndIf}

  Call WebView2Version
  Pop $0
  ${If} $0 == ""
    Push "the Microsoft Edge WebView2 Runtime is not installed; the launcher needs it: ${WEBVIEW2_DOWNLOAD}"
    Call AppendToSetupLog
    ${IfNot} ${Silent}
      ${If} ${Cmd} `MessageBox MB_YESNO|MB_ICONINFORMATION "$(WebView2Missing)" IDYES`
        ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; The new files go in beside the old ones and replace them only all together.
  ${IfNot} ${Silent}
    Call StartWaiting
  ${EndIf}
  Call ReplaceProgramFiles
  Pop $0
  ${If} $0 != ""
    ${If} $ExitCode == ${EXIT_NOT_WRITTEN}
      MessageBox MB_OK|MB_ICONSTOP "$(NotWritten)" /SD IDOK
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "$(FilesBusy)" /SD IDOK
    ${EndIf}
    Push $0
    Call EndWithoutChange
  ${EndIf}

  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  Push "setup ${VERSION}: done"
  Call AppendToSetupLog

  ; An update hands back to the launcher it replaced; a first silent install leaves starting to the user.
  ${If} $IsUpdate == 1
  ${AndIf} ${Silent}
    ClearErrors
    Exec '"$INSTDIR\${PROGRAM_FILE}"'
    ${If} ${Errors}
      Push "could not start $INSTDIR\${PROGRAM_FILE}"
    ${Else}
      Push "started $INSTDIR\${PROGRAM_FILE}"
    ${EndIf}
    Call AppendToSetupLog
  ${EndIf}
SectionEnd

; ---- uninstaller

Function un.onInit
  SetShellVarContext current
  ; /REMOVEDATA: a silent uninstall that also removes the user's data.
  StrCpy $UnRemoveData ${BST_UNCHECKED}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $0
  ${IfNot} ${Errors}
    StrCpy $UnRemoveData ${BST_CHECKED}
  ${EndIf}
FunctionEnd

Function un.ConfirmPageShow
  !insertmacro MUI_HEADER_TEXT "$(UnConfirmTitle)" "$(UnConfirmSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 12u "$(UnConfirmFolder)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 13u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ; The whole width and two lines' height: the label is never cut, in either language.
  ${NSD_CreateCheckbox} 0 40u 100% 24u "$(UnDataCheckbox)"
  Pop $UnRemoveDataBox
  ${NSD_SetState} $UnRemoveDataBox $UnRemoveData
  ; The page's Next button uninstalls, as the standard confirm page's does.
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.ConfirmPageLeave
  ${NSD_GetState} $UnRemoveDataBox $UnRemoveData
FunctionEnd

Section "-un.Program"
  SetShellVarContext current
  Push "uninstalling ${VERSION} from $INSTDIR"
  Call un.AppendToSetupLog
  Call un.WaitForLauncherToEnd
  Pop $0
  ${If} $0 == 0
    SetErrorLevel ${EXIT_LAUNCHER_STILL_RUNNING}
    Quit
  ${EndIf}

  ; Only the files this installer put there (and what an interrupted update left of them): whatever
  ; else is in the folder stays, and so does the folder.
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\${LOADER_FILE}"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  !insertmacro ForEachProgramFile Delete "${NEW_SUFFIX}"
  !insertmacro ForEachProgramFile Delete "${OLD_SUFFIX}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Start at login: only when it starts this copy, with or without arguments (the launcher writes
  ; '"<program>" --minimized').
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Push $0
  Push "$INSTDIR\${PROGRAM_FILE}"
  Call un.CommandStartsProgram
  Pop $0
  ${If} $0 == 1
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    Push "removed the start-at-login value of this copy"
    Call un.AppendToSetupLog
  ${EndIf}
SectionEnd

; Only when the user ticked the box (or gave /REMOVEDATA): the log, the web view's profile (sign-in,
; theme, language).
Section "-un.Data"
  ${If} $UnRemoveData == ${BST_CHECKED}
    SetShellVarContext current
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
    RMDir /r "$LOCALAPPDATA\${PRODUCT_NAME}"
  ${EndIf}
SectionEnd
