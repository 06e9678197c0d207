/*
 * Picks the question by an exact match: "ru" gives Russian, while "ru-RU" or an empty text gives
 * English.
 */
#include "host/runtime_missing_question.h"

namespace zelvo::host {

std::string runtime_missing_question(std::string_view user_interface_language) {
  if (user_interface_language == "ru")
    return "Для работы нужен компонент Microsoft WebView2. Открыть страницу загрузки?";
  return "Zelvo VPN needs the Microsoft WebView2 component. Open the download page?";
}

}  // namespace zelvo::host
