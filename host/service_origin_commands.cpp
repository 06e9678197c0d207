#include "host/service_origin_commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace zelvo::host {
namespace {

// Paths are UTF-8 text; on Windows a plain string would be read in the ANSI code page.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Small statements only: anything bigger is not a list of 8 origins.
constexpr std::size_t kMaxStatementBytes = 4096;

Failure refused(const std::string& reason) {
  return failure(kOriginsRefusedPrefix + reason, ErrorKind::origins_refused);
}

}  // namespace

ServiceOriginCommands::ServiceOriginCommands(std::string data_folder, std::string product, SignatureCheck check)
    : folder_(utf8_path(data_folder)), product_(std::move(product)), check_(std::move(check)) {
  std::ifstream in(folder_ / kOriginListFileName, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  // The file holds only what verified when it was kept; a damaged one counts as none.
  if (auto read = read_origin_statement(text.str(), product_); read) kept_ = std::move(read).value();
}

Result<ServiceOriginList> ServiceOriginCommands::accept(std::string_view statement, std::string_view signature) {
  if (statement.size() > kMaxStatementBytes) return refused("the statement is too long");
  auto list = read_origin_statement(statement, product_);
  if (!list) return refused(list.error());
  if (!kept_.origins.empty() && list->issued <= kept_.issued)
    return refused("the list was issued at " + std::to_string(list->issued) + ", not after the kept one of " +
                   std::to_string(kept_.issued));
  if (const Result<void> signed_ok = check_(statement, signature); !signed_ok) return refused(signed_ok.error());

  // Written beside, then moved over the old file: a reader finds the old list or the new one.
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  const std::filesystem::path target = folder_ / kOriginListFileName;
  std::filesystem::path beside = target;
  beside += ".new";
  {
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out.write(statement.data(), static_cast<std::streamsize>(statement.size()));
    out.close();
    if (!out) return failure("the origin list could not be written in the data folder");
  }
  std::filesystem::rename(beside, target, error);
  if (error) {
    std::filesystem::remove(beside, error);
    return failure("the origin list could not be kept: " + error.message());
  }
  kept_ = *list;
  if (on_change_) on_change_(kept_.origins);
  return list;
}

nlohmann::json ServiceOriginCommands::kept_answer() const { return nlohmann::json{{"origins", kept_.origins}}; }

hosting::CommandResult ServiceOriginCommands::accept_answer(std::string_view statement, std::string_view signature) {
  auto kept = accept(statement, signature);
  if (!kept) return kept.failure();
  return hosting::CommandResult(nlohmann::json{{"origins", kept->origins}});
}

}  // namespace zelvo::host
