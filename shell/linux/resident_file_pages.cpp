#include "shell/linux/resident_file_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace zelvo::shell::posix {
namespace {

struct Dropping {
  std::uintptr_t page = 4096;
  std::size_t dropped = 0;
};

// Code patched at load time (text relocations) is a private copy: such an object is left whole.
bool has_text_relocations(const dl_phdr_info& object) {
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object.dlpi_phdr[i];
    if (segment.p_type != PT_DYNAMIC) continue;
    for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + segment.p_vaddr); entry->d_tag != DT_NULL;
         ++entry) {
      if (entry->d_tag == DT_TEXTREL) return true;
      if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
    }
  }
  return false;
}

// Runs under the dynamic loader's lock, so no object is unloaded (and nothing else mapped in its
// place) while its segments are dropped.
int drop_object(dl_phdr_info* object, size_t, void* data) {
  auto& dropping = *static_cast<Dropping*>(data);
  const std::string_view name = object->dlpi_name ? object->dlpi_name : "";
  // The kernel's own objects are not file mappings.
  if (name.starts_with("linux-vdso") || name.starts_with("linux-gate")) return 0;
  if (has_text_relocations(*object)) return 0;
  for (int i = 0; i < object->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object->dlpi_phdr[i];
    // Writable segments hold the data the program changed, the relocated read-only part among it.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
    const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
    // Whole pages inside the segment only: an edge page may be shared with its neighbour.
    const std::uintptr_t begin = (start + dropping.page - 1) & ~(dropping.page - 1);
    const std::uintptr_t end = (start + segment.p_memsz) & ~(dropping.page - 1);
    if (end <= begin) continue;
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0) dropping.dropped += end - begin;
  }
  return 0;
}

}  // namespace

std::size_t drop_clean_file_pages() {
  Dropping dropping;
  if (const long page = sysconf(_SC_PAGESIZE); page > 0) dropping.page = static_cast<std::uintptr_t>(page);
  dl_iterate_phdr(&drop_object, &dropping);
  return dropping.dropped;
}

}  // namespace zelvo::shell::posix
