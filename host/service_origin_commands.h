// The bridge commands of the service's signed origin list: the list kept in the data folder, and a
// new one from the service, kept only when it verifies. Every other name goes on to the next dispatcher.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/service_origin_list.h"
#include "hosting/host_command_dispatcher.h"

namespace zelvo::host {

class ServiceOriginCommands final : public hosting::HostCommandDispatcher {
 public:
  // Whether a text carries the release key's signature (Base64).
  using SignatureCheck = std::function<Result<void>(std::string_view text, std::string_view signature)>;
  // Told the listed origins each time a new list is kept.
  using OnChange = std::function<void(const std::vector<std::string>& origins)>;

  // Reads the kept list from `data_folder` (none, or one no longer readable, is an empty list).
  ServiceOriginCommands(std::string data_folder, std::string product, SignatureCheck check,
                        hosting::HostCommandDispatcher& next);

  void on_change(OnChange listener) { on_change_ = std::move(listener); }
  const std::vector<std::string>& listed_origins() const { return kept_.origins; }

  // get_service_origins: {"origins": [...]} of the kept list (none: []).
  // accept_service_origins {statement, signature}: keeps the list when it is of the right form, names
  //   this product, is newer than the kept one and carries the release key's signature; answers
  //   {"origins": [...]}, or a refusal "origins refused: <reason>" of code "origins_refused".
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override;

  // The whole check and keeping, for the tests.
  Result<ServiceOriginList> accept(std::string_view statement, std::string_view signature);

 private:
  std::filesystem::path folder_;
  std::string product_;
  SignatureCheck check_;
  hosting::HostCommandDispatcher& next_;
  ServiceOriginList kept_;
  OnChange on_change_;
};

}  // namespace zelvo::host
