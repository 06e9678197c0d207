// The installer file in the private temporary folder, kept open from creation to verification.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zelvo::shell {

// Read-only view of a file's bytes, unmapped when destroyed.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  ~MappedBytes();
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class InstallerFile {
 public:
  // Makes `name` in `folder` a new empty file of mode 0700 (executable for this user only). Whatever
  // was there is removed first: an old file, or a symbolic link (never followed; its target stays as
  // it is). `folder` must be private to this user (see open_private_folder). Returns the reason on failure.
  static std::variant<InstallerFile, std::string> create(const std::string& folder, const std::string& name);

  InstallerFile(InstallerFile&& other) noexcept;
  InstallerFile& operator=(InstallerFile&&) = delete;
  ~InstallerFile();  // closes, leaving the file in place

  const std::string& path() const { return path_; }
  // Appends the whole piece, retrying interrupted and partial writes. Returns the reason on failure.
  std::optional<std::string> write(std::span<const char> piece);
  // The file's bytes as they are on disk, read through the descriptor it was written with.
  std::variant<MappedBytes, std::string> map_contents() const;
  // Closes the file. Returns the reason on failure.
  std::optional<std::string> close();
  // Deletes the file and closes it.
  void remove();

 private:
  InstallerFile(int folder_fd, int fd, std::string name, std::string path);
  int folder_fd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string path_;
};

}  // namespace zelvo::shell
