// The headless back-end: no screen, no keyboard, a virtual clock of 70
// retraces a second that never sleeps, a key script and a frame log.
#pragma once

#include <memory>
#include <string>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace pc {

// A headless back-end, or null with the reason (an unreadable key script,
// say) in `why_not`.
std::unique_ptr<Backend> make_headless_backend(const BackendSettings& settings,
                                               std::string* why_not);

}  // namespace pc
