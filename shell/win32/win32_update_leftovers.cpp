/*
 * Deletes update folders left behind in the temp folder and returns the paths that are really
 * gone. Candidates are first collected by name and attributes; then each one must pass the
 * caller's keep, belong to the current user and hold no real subfolder before it is emptied and
 * removed. A folder that fails a step is skipped and the rest go on.
 */
#include "shell/win32/win32_update_leftovers.h"

#include <aclapi.h>

#include <vector>

#include "shell/update_folder_name.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_text.h"

namespace zelvo::win32 {
namespace {

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The SID the current user's files get: the token's user, or (in an elevated process) its default
// owner.
std::vector<std::vector<BYTE>> own_sids() {
  // Stays empty when the token cannot be opened; then no owner matches and nothing is deleted. If
  // both queries give the same SID it is listed twice, which does not change the comparison.
  std::vector<std::vector<BYTE>> sids;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return sids;
  const OwnedKernelHandle token(raw);
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token.get(), kind, info.data(), size, &size)) continue;
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    // The SID lies inside info, which ends with this turn of the loop, so its bytes are copied
    // out.
    const auto* bytes = static_cast<const BYTE*>(sid);
    sids.emplace_back(bytes, bytes + GetLengthSid(sid));
  }
  return sids;
}

// The folder itself (not a link's target) is a folder and belongs to one of `sids`.
bool is_own_folder(const std::wstring& folder, const std::vector<std::vector<BYTE>>& sids) {
  // Backup semantics are needed to open a folder at all, and the reparse flag opens a link itself
  // instead of its target. Attributes and owner are then read through this one handle, so both
  // describe the same object.
  const OwnedFileHandle handle(CreateFileW(
      folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) return false;
  if (is_link(information.dwFileAttributes) || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  // owner points into the descriptor, so this must stay alive until the comparisons below are
  // done.
  const OwnedLocal<void> owned_descriptor(descriptor);
  if (!owner || !IsValidSid(owner)) return false;
  for (const auto& sid : sids) {
    if (EqualSid(owner, const_cast<BYTE*>(sid.data()))) return true;
  }
  return false;
}

// Deletes the plain files in `folder` (a link in it: the link alone), then the folder. False when
// something stays.
bool remove_folder_of_files(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  std::vector<std::pair<std::wstring, DWORD>> entries;
  {
    // The inner block closes the search before anything is deleted, as an open search handle can
    // keep the folder from being removed.
    const OwnedFind search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) return false;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
    } while (FindNextFileW(search.get(), &found));
  }
  for (const auto& [name, attributes] : entries) {
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // This pass runs before any deletion, so one real subfolder among ten files leaves all ten in
    // place.
    if (directory && !is_link(attributes)) return false;  // nothing an update makes
  }
  for (const auto& [name, attributes] : entries) {
    const std::wstring path = folder + L"\\" + name;
    // A junction or folder link goes as a folder entry, a file link as a file: neither touches its target.
    const bool gone =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    // Entries deleted before the failing one stay deleted, but the folder is not reported as
    // removed.
    if (!gone) return false;
  }
  return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

std::vector<std::wstring> remove_update_leftovers(const std::wstring& temp_folder,
                                                  const std::function<bool(const std::wstring& folder)>& keep) {
  std::vector<std::wstring> removed;
  std::vector<std::wstring> candidates;
  {
    WIN32_FIND_DATAW found{};
    // The prefix is joined on directly, so temp_folder must end with a separator. The pattern only
    // narrows the search; is_update_folder_name decides.
    const OwnedFind search(
        FindFirstFileW((temp_folder + to_wide(std::string(shell::kUpdateFolderPrefix)) + L"*").c_str(), &found));
    if (!search) return removed;
    do {
      const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (folder && !is_link(found.dwFileAttributes) && shell::is_update_folder_name(to_utf8(found.cFileName)))
        candidates.push_back(temp_folder + found.cFileName);
    } while (FindNextFileW(search.get(), &found));
  }
  const auto sids = own_sids();
  for (const std::wstring& folder : candidates) {
    // An empty keep holds nothing back.
    if (keep && keep(folder)) continue;
    if (is_own_folder(folder, sids) && remove_folder_of_files(folder)) removed.push_back(folder);
  }
  return removed;
}

}  // namespace zelvo::win32
