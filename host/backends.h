// The back-ends packview can show the screen with, as a table: --backend
// picks one by name; without it, the first of the automatic ones that can
// run here is used.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace host {

struct BackendEntry {
  const char* name;  // as --backend names it
  bool automatic;    // tried, in table order, when no --backend is given
  // Whether it can run here; else false with the reason, in the words of
  // the message that says why none could.
  bool (*available)(std::string* why_not);
  // The back-end, or null with the reason.
  std::unique_ptr<pc::Backend> (*create)(const pc::BackendSettings& settings,
                                         std::string* why_not);
};

std::span<const BackendEntry> backend_table();

// The back-end named `name`, or with an empty name the first automatic one
// available here; null with the reason when it cannot start.
std::unique_ptr<pc::Backend> make_backend(std::string_view name,
                                          const pc::BackendSettings& settings,
                                          std::string* why_not);

}  // namespace host
