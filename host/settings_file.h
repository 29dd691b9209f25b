// The settings file: the user's own defaults, one long option a line in the
// words of the command line, read before the command line so that the
// command line wins.
#pragma once

#include <string>

#include "host/command_line.h"

namespace host {

// Where the settings file lies: $XDG_CONFIG_HOME/packview/packview.conf when
// XDG_CONFIG_HOME is set to an absolute path, else
// $HOME/.config/packview/packview.conf; empty when neither is known.
std::string settings_path(const char* xdg_config_home, const char* home);

// Applies the settings at `path` to `cl`. A missing file is no error. False
// with "PATH:LINE: reason" in `error` for a line that is not an option this
// file may hold or that the command line would refuse, or a file that
// cannot be read.
bool read_settings(const std::string& path, CommandLine* cl,
                   std::string* error);

}  // namespace host
