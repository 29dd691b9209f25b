// Where libX11 keeps the Compose table it parses for the window's input
// method. It reads the locale's table (half a megabyte of text for UTF-8,
// some 8 ms) each time SDL opens the input method, unless a cache folder
// already holds it parsed; it keeps one only in a folder that
// XCOMPOSECACHE names, or in ~/.compose-cache when that exists, and none for
// root. packview's cache folder serves when the user named none: compose
// keys work as ever, from the same table, parsed once.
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

}  // namespace host
