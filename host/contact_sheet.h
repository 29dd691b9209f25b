// The contact sheet: the gallery of a folder or pack as one picture, a
// tile for each entry with its name under it, laid out and drawn as the
// gallery on the screen is (program/gallery_sheet.h).
#pragma once

#include <string>

#include "platform/host_files.h"
#include "platform/pc.h"
#include "platform/thumbnail_service.h"

namespace host {

// The width of a sheet: six tiles a row.
constexpr int kContactSheetWidth = 1280;

// The installed VGA font's 8x16 glyphs, as the machine's ROM font draws
// names into the graphics mode; false when fonts-pc is missing.
bool load_installed_rom_font(const pc::HostFiles& files, pc::RomFont* font);

// Writes the sheet of folder or pack `input` to `out` (a PNG), the tiles'
// pictures asked of `maker` (waiting for each, asleep), the names drawn
// in `font` (or left out without one). Returns the exit status: 0, or
// after a message on stderr, 1 for an output that cannot be written and 2
// for an input that is neither a readable folder nor a pack.
int write_contact_sheet(const std::string& input, const std::string& out,
                        pc::ThumbnailService& maker, const pc::RomFont* font,
                        const pc::HostFiles& files,
                        int width = kContactSheetWidth);

}  // namespace host
