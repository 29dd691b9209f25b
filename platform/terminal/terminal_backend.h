// The terminal back-end: the emulated screen in a terminal of 80x25 or more.
#pragma once

#include <memory>
#include <string>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace pc {

// True when standard input and output are a terminal; else false with the
// reason in `why_not`.
bool terminal_reachable(std::string* why_not);
// A terminal back-end, or null with the reason in `why_not`.
std::unique_ptr<Backend> make_terminal_backend(const BackendSettings& settings,
                                               std::string* why_not);

}  // namespace pc
