#include "host/launcher_log.h"
int main() { zelvo::host::log_line("launcher starting"); return 0; }
