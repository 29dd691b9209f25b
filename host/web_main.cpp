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
#include "art/loaded_art.h"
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
EM_JS(int, page_modern, (), { return Module.packviewPage.modern ? 1 : 0; });
EM_JS(int, page_member_kind, (int index),
      { return Module.packviewPage.members[index].kind || 0; });
EM_JS(int, page_member_utf8, (int index),
      { return Module.packviewPage.members[index].utf8 ? 1 : 0; });
// A text of the page's as UTF-8: a member's reason, (index -1) the member
// to open at once, or (-2) the title of what is shown.
EM_JS(int, page_text_bytes, (int index), {
  return Module.packviewPage.text(index).length;
});
EM_JS(void, page_text, (int index, char* buffer),
      { HEAPU8.set(Module.packviewPage.text(index), buffer); });
EM_JS(void, page_start_member_found, (int found),
      { Module.packviewPage.startMemberFound(found !== 0); });
EM_JS(void, page_not_listed, (const char* names),
      { Module.packviewPage.notListed(UTF8ToString(names)); });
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

std::string text_from_page(int index) {
  std::string text(static_cast<size_t>(page_text_bytes(index)), '\0');
  page_text(index, text.data());
  return text;
}

std::vector<pc::web::Member> members_from_page(int count) {
  std::vector<pc::web::Member> members(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    pc::web::Member& member = members[static_cast<size_t>(i)];
    member.path.resize(static_cast<size_t>(page_member_name_bytes(i)));
    page_member_name(i, member.path.data());
    member.size = static_cast<int64_t>(page_member_size(i));
    member.readable = page_member_readable(i) != 0;
    member.kind = static_cast<pc::DosLongKind>(page_member_kind(i));
    member.utf8 = page_member_utf8(i) != 0;
    member.why = text_from_page(i);
    if (member.readable) {
      member.bytes.resize(static_cast<size_t>(member.size));
      page_member_bytes(i, member.bytes.data());
    }
  }
  return members;
}

// The files of `source`, and of the folders within it (not of its packs),
// that the menu does not list: not art of any kind packview reads, or in
// classic mode not ANSI or BIN. Their paths, one a line.
void gather_not_listed(pc::DosSource& source, bool modern,
                       const std::string& folder, std::string* names) {
  if (!modern) {
    for (const pc::DosSourceFile& file : source.list()) {
      const auto kind = art::kind_for_name(file.real_name);
      if (!kind || !art::is_classic_kind(*kind))
        *names += folder + file.real_name + '\n';
    }
    return;
  }
  for (const pc::DosLongEntry& entry : source.list_long()) {
    if (entry.kind == pc::DosLongKind::kFile &&
        !art::piece_kind_for_name(entry.name)) {
      *names += folder + entry.name + '\n';
    } else if (entry.kind == pc::DosLongKind::kFolder) {
      std::string why;
      if (auto inner = source.enter(entry.name, &why))
        gather_not_listed(*inner, modern, folder + entry.name + '/', names);
    }
  }
}

// Modern mode opens the member the page was linked to (packview.html#NAME)
// at once: the menu comes up on it, and the page presses Enter.
void find_start_member(pc::DosSource& source, program::Options* options) {
  const std::string wanted = text_from_page(-1);
  if (wanted.empty()) return;
  bool found = false;
  for (const pc::DosLongEntry& entry : source.list_long())
    found =
        found || (entry.kind == pc::DosLongKind::kFile && entry.name == wanted);
  if (found && options->modern) options->start_entry = wanted;
  page_start_member_found(found && options->modern ? 1 : 0);
}

}  // namespace

int main() {
  program::Options options;
  options.modern = page_modern() != 0;
  options.decoding = page_standard_decoding() ? art::DecoderMode::kStandard
                                              : art::DecoderMode::kClassic;
  std::unique_ptr<pc::Backend> backend = pc::web::make_web_backend();
  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  const int count = page_member_count();
  // The name shown for the folder or pack, as the command line's host names
  // it.
  machine->files.set_label(text_from_page(-2));
  if (count < 0) {
    machine->files.set_source(pc::make_directory_source(kDemoFolder));
  } else {
    std::unique_ptr<pc::DosSource> source =
        pc::web::make_member_source(members_from_page(count));
    std::string not_listed;
    gather_not_listed(*source, options.modern, "", &not_listed);
    page_not_listed(not_listed.c_str());
    find_start_member(*source, &options);
    machine->files.set_source(std::move(source));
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
