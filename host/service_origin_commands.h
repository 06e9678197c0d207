// The bridge commands of the service's signed origin list: the list kept in the data folder, and a
// new one from the service, kept only when it verifies. Their rows are in host/bridge_commands.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/service_origin_list.h"
#include "hosting/command_result.h"

namespace zelvo::host {

class ServiceOriginCommands final {
 public:
  // Whether a text carries the release key's signature (Base64).
  using SignatureCheck = std::function<Result<void>(std::string_view text, std::string_view signature)>;
  // Told the listed origins each time a new list is kept.
  using OnChange = std::function<void(const std::vector<std::string>& origins)>;

  // Reads the kept list from `data_folder` (none, or one no longer readable, is an empty list).
  ServiceOriginCommands(std::string data_folder, std::string product, SignatureCheck check);

  void on_change(OnChange listener) { on_change_ = std::move(listener); }
  const std::vector<std::string>& listed_origins() const { return kept_.origins; }

  // get_service_origins: {"origins": [...]} of the kept list (none: []).
  // accept_service_origins {statement, signature}: keeps the list when it is of the right form, names
  //   this product, is newer than the kept one and carries the release key's signature; answers
  //   {"origins": [...]}, or a refusal "origins refused: <reason>" of code "origins_refused".
  nlohmann::json kept_answer() const;
  hosting::CommandResult accept_answer(std::string_view statement, std::string_view signature);

  // The whole check and keeping, for the tests.
  Result<ServiceOriginList> accept(std::string_view statement, std::string_view signature);

 private:
  std::filesystem::path folder_;
  std::string product_;
  SignatureCheck check_;
  ServiceOriginList kept_;
  OnChange on_change_;
};

}  // namespace zelvo::host
