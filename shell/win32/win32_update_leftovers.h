// The update folders an earlier start left in the temporary folder: each update's installer is
// started from a fresh "zelvo-update-<16 hex digits>" folder and stays there after it ran.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace zelvo::win32 {

// Removes from `temp_folder` (ending in a backslash) the folders of the update folders' exact name
// that the current user owns and that are no link or junction (never followed), unless `keep` says
// otherwise: the files in each, then the folder. A folder holding a subfolder, or a file still in use
// (an installer still running), stays as it is for a later start. Returns the folders removed.
std::vector<std::wstring> remove_update_leftovers(const std::wstring& temp_folder,
                                                  const std::function<bool(const std::wstring& folder)>& keep);

}  // namespace zelvo::win32
