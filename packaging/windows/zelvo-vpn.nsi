; The Windows installer of the launcher (NSIS 3, makensis runs on Linux). packaging/windows/make-installer.sh
; passes the defines:
;   PRODUCT_NAME, IDENTIFIER, PUBLISHER, VERSION (dotted numbers), PROGRAM_DIR (zelvo-vpn.exe and
;   WebView2Loader.dll, stripped), ICON (the program's icon group), OUT_FILE.
;
; Per user, no administrator rights, into %LOCALAPPDATA%\Programs\<product>. Run with /S over an installed
; copy (what the launcher's self-update does) it waits for the running launcher to end, replaces the
; program, keeps the user's data and start-at-login value, and starts the new launcher.
; Exit codes: 0 done, 1 cancelled or failed (NSIS's own), 2 the launcher did not end in time.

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

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An update goes where the installed copy is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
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

; ---- pages
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; Russian first: the page's own language, and the one shown where neither matches the system's.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString LauncherRunning ${LANG_RUSSIAN} "${PRODUCT_NAME} сейчас запущен. Закройте его (значок в области уведомлений → «Выйти») и нажмите «Повтор»."
LangString LauncherRunning ${LANG_ENGLISH} "${PRODUCT_NAME} is running. Quit it (notification area icon → «Выйти») and press Retry."
LangString WebView2Missing ${LANG_RUSSIAN} "Для работы ${PRODUCT_NAME} нужна среда Microsoft Edge WebView2 Runtime, а на этом компьютере её нет.$\r$\n$\r$\nСкачайте её у Microsoft:$\r$\n${WEBVIEW2_DOWNLOAD}$\r$\n$\r$\nОткрыть страницу загрузки сейчас?"
LangString WebView2Missing ${LANG_ENGLISH} "${PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nDownload it from Microsoft:$\r$\n${WEBVIEW2_DOWNLOAD}$\r$\n$\r$\nOpen the download page now?"
LangString FilesBusy ${LANG_RUSSIAN} "Не удалось заменить файлы ${PRODUCT_NAME}: они заняты другой программой."
LangString FilesBusy ${LANG_ENGLISH} "The files of ${PRODUCT_NAME} could not be replaced: another program is using them."
LangString UnDataSection ${LANG_RUSSIAN} "Удалить мои данные (журнал, вход в аккаунт, настройки)"
LangString UnDataSection ${LANG_ENGLISH} "Remove my data (log, sign-in, settings)"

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

; Deletes one file of the program, retrying while the budget lasts (a program that just ended may
; hold its files a moment longer). Takes the path from the stack; pushes 1 when it is gone.
Function DeleteWithRetry
  Exch $0
  Push $1
  ${Do}
    Delete "$0"
    ${IfNot} ${FileExists} "$0"
      StrCpy $1 1
      ${Break}
    ${EndIf}
    Call WaitALittle
    Pop $1
    ${If} $1 == 1
      Push "could not replace $0: it is in use"
      Call AppendToSetupLog
      StrCpy $1 0
      ${Break}
    ${EndIf}
  ${Loop}
  StrCpy $0 $1
  Pop $1
  Exch $0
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

Function .onInit
  SetShellVarContext current
  StrCpy $IsUpdate 0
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

  ; The old program goes first, file by file, within the time left of the budget.
  ${If} $IsUpdate == 1
    ${IfNot} ${Silent}
      Call StartWaiting
    ${EndIf}
    ${ForEach} $1 0 1 + 1
      ${If} $1 == 0
        StrCpy $2 "$INSTDIR\${PROGRAM_FILE}"
      ${Else}
        StrCpy $2 "$INSTDIR\${LOADER_FILE}"
      ${EndIf}
      Push $2
      Call DeleteWithRetry
      Pop $0
      ${If} $0 == 0
        MessageBox MB_OK|MB_ICONSTOP "$(FilesBusy)" /SD IDOK
        SetErrorLevel ${EXIT_LAUNCHER_STILL_RUNNING}
        Quit
      ${EndIf}
    ${Next}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}\${PROGRAM_FILE}"
  File "${PROGRAM_DIR}\${LOADER_FILE}"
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

  ; Only the files this installer put there: whatever else is in the folder stays, and so does the folder.
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\${LOADER_FILE}"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Start at login: only when it starts this copy (the launcher writes the quoted program path).
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${PROGRAM_FILE}"'
  ${OrIf} $0 == "$INSTDIR\${PROGRAM_FILE}"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

; Off unless the user ticks it: the log, the web view's profile (sign-in, theme, language).
Section /o "un.$(UnDataSection)"
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${PRODUCT_NAME}"
SectionEnd
