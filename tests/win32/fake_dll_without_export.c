// A valid DLL that lacks the loader's entry point.
#include <windows.h>

__declspec(dllexport) int zelvo_unrelated_export(void) { return 7; }
