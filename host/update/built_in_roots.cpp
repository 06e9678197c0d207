/*
 * Joins the built-in root pieces and the optional extra root into one PEM text, once, on the first
 * call.
 */
#include "host/update/built_in_roots.h"

#include "zelvo_build_settings.h"

namespace zelvo::host::update {

const std::string& built_in_root_certificates_pem() {
  static const std::string pem = [] {
    std::string joined;
    for (std::size_t i = 0; i < detail::kPublicRootPemPieceCount; ++i) joined += detail::kPublicRootPemPieces[i];
    const std::string_view extra_root = build::kExtraRootCaPem;
    if (!extra_root.empty()) {
      // Without the line break the extra root's first line would join the last one before it.
      if (!joined.empty() && joined.back() != '\n') joined += '\n';
      joined += extra_root;
    }
    return joined;
  }();
  return pem;
}

}  // namespace zelvo::host::update
