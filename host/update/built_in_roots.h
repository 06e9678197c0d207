// The root certificates the update download trusts: fixed when the program is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::host::update {

// PEM text of the public roots taken from the CA bundle at build time, followed in test builds by
// the extra test root. Nothing is read from the machine's certificate store.
const std::string& built_in_root_certificates_pem();

namespace detail {
// Defined in the source that the build generates from the CA bundle.
extern const std::string_view kPublicRootPemPieces[];
extern const std::size_t kPublicRootPemPieceCount;
}  // namespace detail

}  // namespace zelvo::host::update
