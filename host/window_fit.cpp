#include "host/window_fit.h"

#include <algorithm>

namespace zelvo::host {
namespace {

int fitted_side(int wanted, int work_area, int frame) {
  return std::min(wanted, std::max(work_area - std::max(frame, 0), kSmallestWindowSide));
}

}  // namespace

WindowSizes fit_window_to_room(const WindowSizes& wanted, const shell::WindowRoom& room) {
  if (room.work_area.width <= 0 || room.work_area.height <= 0) return wanted;
  WindowSizes fitted;
  fitted.width = fitted_side(wanted.width, room.work_area.width, room.frame.width);
  fitted.height = fitted_side(wanted.height, room.work_area.height, room.frame.height);
  fitted.min_width = std::min(wanted.min_width, fitted.width);
  fitted.min_height = std::min(wanted.min_height, fitted.height);
  return fitted;
}

shell::WindowDeclaration fitted_declaration(shell::WindowDeclaration declaration,
                                            const std::optional<shell::WindowRoom>& room) {
  if (!room) return declaration;
  const WindowSizes fitted =
      fit_window_to_room({declaration.width, declaration.height, declaration.min_width, declaration.min_height}, *room);
  declaration.width = fitted.width;
  declaration.height = fitted.height;
  declaration.min_width = fitted.min_width;
  declaration.min_height = fitted.min_height;
  return declaration;
}

}  // namespace zelvo::host
