// The host's files for the back-ends and the renderer (platform/host_files.h)
// through this folder's POSIX file helper, output files and PNG writer: what
// the host hands to a back-end in its settings.
#pragma once

#include "platform/host_files.h"

namespace pc {

// One for the whole run; it holds no state.
const HostFiles& posix_host_files();

}  // namespace pc
