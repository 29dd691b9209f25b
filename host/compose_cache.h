// Where libX11 keeps the Compose table it parses for the window's input
// method. It reads the locale's table (half a megabyte of text for UTF-8,
// some 8 ms) each time SDL opens the input method, unless a cache folder
// already holds it parsed; it keeps one only in a folder that
// XCOMPOSECACHE names, or in ~/.compose-cache when that exists, and none for
// root. packview's cache folder serves when the user named none, for a
// table of the user's own (below): parsed once, not at each start.
#pragma once

#include <string>

namespace host {

// The folder to name in XCOMPOSECACHE, from the values of XCOMPOSECACHE,
// XDG_CACHE_HOME and HOME (each may be null), or empty when the user's
// choice stands (XCOMPOSECACHE set, ~/.compose-cache a folder) or there is
// no cache folder.
std::string compose_cache_folder(const char* xcomposecache,
                                 const char* xdg_cache_home, const char* home);

// Makes that folder and names it in XCOMPOSECACHE, before the window's
// video starts; nothing when there is none or it cannot be made.
void use_compose_cache();

// The window reads keys as scan codes with text input off, so the input
// method that SDL opens with its video never turns a Compose sequence into
// anything the program sees. The locale's table (libX11 keeps no parsed
// copy of it for root) is then left unread: the file to name in
// XCOMPOSEFILE instead, from the values of XCOMPOSEFILE and HOME (each may
// be null), or empty when the user named a table of their own
// (XCOMPOSEFILE set, a ~/.XCompose that opens), which is read as ever.
// A window that one day takes text needs the locale's table again.
std::string compose_table_stand_in(const char* xcomposefile, const char* home);

// Names that stand-in in XCOMPOSEFILE for as long as it lives (the window's
// video starts meanwhile, and with it the input method), then takes it
// back: the rest of the run sees the environment it was given.
class WindowComposeTable {
 public:
  WindowComposeTable();
  ~WindowComposeTable();
  WindowComposeTable(const WindowComposeTable&) = delete;
  WindowComposeTable& operator=(const WindowComposeTable&) = delete;

 private:
  bool named_ = false;
};

}  // namespace host
