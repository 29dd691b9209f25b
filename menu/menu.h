// The menu screen: the template and its composition.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace menu {

using pc::kScreenBytes;

// The menu template, an 80x25 screen image.
extern const uint8_t MENU[kScreenBytes];

// Composes the menu page: template, eight list rows, highlight.
void makescreen(uint8_t* tmp, const uint8_t* menu, int16_t video, int16_t color,
                int16_t tottal, int16_t off, int16_t y);

}  // namespace menu
