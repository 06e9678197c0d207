/* A stand-in for the update installer: writes the command line it got and the folder it started in
   (UTF-8, one per line) to the file named by ZELVO_INSTALLER_RECORD, then exits. */
#include <windows.h>

static void write_utf8(HANDLE file, const wchar_t* text) {
  char buffer[4096];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  DWORD written = 0;
  if (length > 1) WriteFile(file, buffer, (DWORD)(length - 1), &written, NULL);
  WriteFile(file, "\n", 1, &written, NULL);
}

int wmain(void) {
  wchar_t record[MAX_PATH], folder[MAX_PATH];
  if (!GetEnvironmentVariableW(L"ZELVO_INSTALLER_RECORD", record, MAX_PATH)) return 2;
  GetCurrentDirectoryW(MAX_PATH, folder);
  HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  write_utf8(file, GetCommandLineW());
  write_utf8(file, folder);
  CloseHandle(file);
  return 0;
}
