#include "platform/window/private/presentation.h"

#include <algorithm>

#include "platform/vga.h"

namespace pc::window {

int refreshes_per_retrace(int hz) {
  if (hz <= 0) return 1;
  return std::max(1, (hz + kRefreshHz / 2) / kRefreshHz);
}

int shown_height(int picture_width, bool aspect) {
  return aspect ? picture_width * 3 / 4 : kScanLines;
}

Rect picture_rect(int out_w, int out_h, int picture_width, bool aspect) {
  int w = picture_width;
  int h = shown_height(picture_width, aspect);
  if (out_w <= 0 || out_h <= 0 || w <= 0) return {};
  int k = std::min(out_w / w, out_h / h);
  Rect r;
  if (k >= 1) {
    r.w = w * k;
    r.h = h * k;
  } else if (static_cast<long>(out_w) * h <= static_cast<long>(out_h) * w) {
    r.w = out_w;
    r.h = std::max(1, static_cast<int>(static_cast<long>(out_w) * h / w));
  } else {
    r.h = out_h;
    r.w = std::max(1, static_cast<int>(static_cast<long>(out_h) * w / h));
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

int initial_scale(int usable_w, int usable_h, int picture_width, bool aspect) {
  int h = shown_height(picture_width, aspect);
  int k = std::min(usable_w * 9 / 10 / picture_width, usable_h * 9 / 10 / h);
  return std::max(1, k);
}

}  // namespace pc::window
