// The web page's host: what the runner does for the command line, done for
// the page. The page (platform/web/page/packview_page.js) creates one module
// instance a run and says what to show: the demo pack built into the module,
// or the members of a pack the user gave it, and the decoding.
#include <emscripten.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "platform/machine.h"
#include "platform/web/builtin_glyphs.h"
#include "platform/web/member_source.h"
#include "platform/web/web_backend.h"
#include "program/program.h"
#include "services/folder_source.h"

// Where the demo pack lies in the module's own file system (--embed-file).
constexpr const char* kDemoFolder = "/demo";

// The bodies are JavaScript.
// clang-format off
EM_JS(int, page_standard_decoding, (),
      { return Module.packviewPage.decoder === "standard" ? 1 : 0; });
EM_JS(int, page_member_count, (), {
  return Module.packviewPage.members ? Module.packviewPage.members.length : -1;
});
EM_JS(int, page_member_name_bytes, (int index),
      { return Module.packviewPage.members[index].name.length; });
EM_JS(void, page_member_name, (int index, char* buffer),
      { HEAPU8.set(Module.packviewPage.members[index].name, buffer); });
EM_JS(double, page_member_size, (int index),
      { return Module.packviewPage.members[index].size; });
EM_JS(int, page_member_readable, (int index),
      { return Module.packviewPage.members[index].bytes ? 1 : 0; });
EM_JS(void, page_member_bytes, (int index, uint8_t* buffer),
      { HEAPU8.set(Module.packviewPage.members[index].bytes, buffer); });
EM_JS(void, page_finished, (int status, const char* message),
      { Module.packviewPage.finished(status, UTF8ToString(message)); });
// clang-format on

namespace {

std::vector<pc::web::Member> members_from_page(int count) {
  std::vector<pc::web::Member> members(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    pc::web::Member& member = members[static_cast<size_t>(i)];
    member.name.resize(static_cast<size_t>(page_member_name_bytes(i)));
    page_member_name(i, member.name.data());
    member.size = static_cast<int64_t>(page_member_size(i));
    member.readable = page_member_readable(i) != 0;
    if (member.readable) {
      member.bytes.resize(static_cast<size_t>(member.size));
      page_member_bytes(i, member.bytes.data());
    }
  }
  return members;
}

}  // namespace

int main() {
  program::Options options;
  options.decoding = page_standard_decoding() ? art::DecoderMode::kStandard
                                              : art::DecoderMode::kClassic;
  std::unique_ptr<pc::Backend> backend = pc::web::make_web_backend();
  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  const int count = page_member_count();
  if (count < 0) {
    machine->files.set_source(pc::make_directory_source(kDemoFolder));
  } else {
    machine->files.set_source(
        pc::web::make_member_source(members_from_page(count)));
  }
  // Names drawn into the graphics mode take the page's own VGA glyphs.
  machine->load_rom_font = [](pc::RomFont* font) {
    *font = pc::web::kVgaGlyphs8.rows;
    return true;
  };
  pc::_fmode = pc::O_TEXT_MODE;
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);

  int status = 0;
  std::string message;
  try {
    backend->attach(*machine);
    status = program::run(options).status;
  } catch (const pc::ProgramExit& exit) {
    status = exit.status;
    message = exit.message;
  } catch (const std::exception& e) {
    status = 1;
    message = e.what();
  }
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);
  backend->finish(machine->final_state(status));
  pc::Machine::make_current(nullptr);
  page_finished(status, message.c_str());
  return status;
}
