// The graphics mode, the ROM font handed to programs that draw text into
// its frame buffer, and the pictures of pieces the host's maker makes, as
// the program's calls in platform/pc.h reach them.
#include <algorithm>
#include <chrono>

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// Sets up and hands out the frame buffer, loads the ROM font on demand, and passes picture
// requests to the maker and finished pictures back. The frame buffer exists once a mode has been
// set, and its size must lie within fixed limits. Picture requests are tracked by id on the
// machine from request until they are taken or cancelled, and the maker's ready signal both wakes
// the backend and ends a wait in take_thumbnails.
bool within(PixelSize size) {
  return size.width >= kLeastGraphics.width &&
         size.width <= kMostGraphics.width &&
         size.height >= kLeastGraphics.height &&
         size.height <= kMostGraphics.height;
}

}  // namespace

PixelSize graphics_screen() {
  const Machine& m = Machine::current();
  PixelSize size =
      m.backend() != nullptr ? m.backend()->graphics_screen() : PixelSize{};
  size.width =
      std::clamp(size.width, kLeastGraphics.width, kMostGraphics.width);
  size.height =
      std::clamp(size.height, kLeastGraphics.height, kMostGraphics.height);
  // Each side is clamped on its own, so set_graphics_mode accepts the result even when there is no
  // backend to ask.
  return size;
}

bool set_graphics_mode(PixelSize size) {
  if (!within(size)) return false;
  Machine& m = Machine::current();
  // A fresh picture replaces the old one instead of resizing it, so pointers from graphics_frame
  // must be fetched again after a mode change.
  auto picture = std::make_shared<GraphicsPicture>();
  picture->width = size.width;
  picture->height = size.height;
  picture->pixels.assign(static_cast<size_t>(size.width) * size.height, 0);
  m.graphics = std::move(picture);
  return true;
}

uint32_t* graphics_frame() {
  Machine& m = Machine::current();
  return m.graphics ? m.graphics->pixels.data() : nullptr;
}

PixelSize graphics_size() {
  const Machine& m = Machine::current();
  if (!m.graphics) return {0, 0};
  return {m.graphics->width, m.graphics->height};
}

const RomFont* rom_font_8x16() {
  Machine& m = Machine::current();
  if (!m.rom_font && !m.rom_font_tried) {
    // Set before loading, so a failed load is remembered and later calls return null without
    // trying again.
    m.rom_font_tried = true;
    auto font = std::make_shared<RomFont>();
    if (m.load_rom_font && m.load_rom_font(font.get())) m.rom_font = font;
  }
  return m.rom_font.get();
}

bool thumbnails_available() { return Machine::current().thumbnails != nullptr; }

void request_thumbnail(const char* name, ThumbnailRequest request) {
  Machine& m = Machine::current();
  if (!m.thumbnails || name == nullptr) return;
  if (!m.thumbnail_signal_set) {
    m.thumbnail_signal_set = true;
    Machine* machine = &m;
    // The callback keeps the machine's address, so the machine must outlive its last call.
    m.thumbnails->set_ready_signal([machine] {
      {
        // Setting the flag under the mutex keeps a signal from slipping in between the waiter's
        // check and its sleep.
        const std::lock_guard<std::mutex> lock(machine->thumbnails_mutex);
        machine->thumbnails_ready.store(true);
      }
      machine->thumbnails_signalled.notify_all();
      if (Backend* backend = machine->backend()) backend->wake();
    });
  }
  request.path = m.files.collection_path(name);
  m.thumbnails_outstanding.insert(request.id);
  m.thumbnails->request(request);
}

std::vector<ThumbnailResult> take_thumbnails() {
  Machine& m = Machine::current();
  if (!m.thumbnails) return {};
  const bool all = m.backend() != nullptr && m.backend()->waits_for_pictures();
  std::vector<ThumbnailResult> taken;
  for (;;) {
    // Cleared before collecting: a picture that finishes during the collection sets the flag
    // again, and the wait below returns at once.
    m.thumbnails_ready.store(false);
    for (ThumbnailResult& result : m.thumbnails->take_finished()) {
      m.thumbnails_outstanding.erase(result.id);
      taken.push_back(std::move(result));
    }
    // With ids 1 and 2 outstanding and only 1 finished, a backend that waits for pictures goes
    // round again, while another gets 1 now and 2 from a later call.
    if (!all || m.thumbnails_outstanding.empty()) break;
    // A maker that stops answering must not hang the run: after a minute
    // the pictures still missing stay missing.
    std::unique_lock<std::mutex> lock(m.thumbnails_mutex);
    if (!m.thumbnails_signalled.wait_for(lock, std::chrono::minutes(1), [&] {
          return m.thumbnails_ready.load();
        }))
      break;
  }
  return taken;
}

void cancel_thumbnails() {
  Machine& m = Machine::current();
  if (!m.thumbnails) return;
  m.thumbnails->cancel_pending();
  // What was dropped never finishes; what had started is taken when it does.
  m.thumbnails_outstanding.clear();
}

std::string take_thumbnail_notice() {
  Machine& m = Machine::current();
  return m.thumbnails ? m.thumbnails->take_notice() : std::string();
}

}  // namespace pc
