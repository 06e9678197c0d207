// Lets go of the process's resident pages of read-only file mappings (the libraries' code and
// constant data) while it has nothing to show: once the web view and its processes are gone, the
// web engine's and the graphics driver's libraries stay mapped but their touched pages would count
// for this process alone. The pages stay in the kernel's page cache, shared and reclaimable, and a
// later use maps them again with a minor fault.
#pragma once

#include <cstddef>

namespace zelvo::shell::posix {

// Drops the resident pages of the loaded program's and libraries' read-only segments (code and
// constants, straight from their files). Writable segments, the relocated data made read-only
// after loading among them, and objects whose code was patched at load time are left alone: only
// the files' own contents are let go. Returns the bytes of the segments it dropped.
std::size_t drop_clean_file_pages();

}  // namespace zelvo::shell::posix
