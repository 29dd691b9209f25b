#include "catalogue/catalogue.h"

#include <cstring>

#include "platform/pc.h"

namespace catalogue {

namespace {

// The tables never hold fewer entries than this, so that the menu's first
// rows and the empty entry 0 always exist.
constexpr size_t kMinEntries = 100;

// Makes room for entry i; every new entry starts zero.
void reserve_entry(int16_t i) {
  const size_t needed = static_cast<size_t>(i) + 1;
  if (ansi.size() < needed) ansi.resize(needed);
  if (status.size() < needed) status.resize(needed);
}

// Stores the name the search found as entry i: at most 12 bytes, the zero
// bytes of the fresh entry ending a shorter one.
void store_name(int16_t i, const pc::ffblk& blk) {
  reserve_entry(i);
  const size_t length = strnlen(blk.ff_name, sizeof ansi[i].name);
  std::memcpy(ansi[i].name, blk.ff_name, length);
}

}  // namespace

void checkacid(const char* fn, int16_t i) {
  if (i < 0 || static_cast<size_t>(i) >= ansi.size()) return;
  store_titles(art::read_titles(fn), &ansi[static_cast<size_t>(i)]);
}

int16_t scanfiles() {
  ansi.assign(kMinEntries, ANSI{});
  status.assign(kMinEntries, 0);
  int16_t tottal = 0;
  pc::ffblk blk{};

  for (int done = pc::findfirst("*.ANS", &blk, pc::FA_NORMAL);
       done == 0 && tottal < kMaxEntries; done = pc::findnext(&blk)) {
    store_name(tottal, blk);
    // The SAUCE reader opens the file by the name that was just stored, while
    // the search still stands on this match.
    char fn[sizeof ansi[tottal].name + 1] = {};
    std::memcpy(fn, ansi[tottal].name, sizeof ansi[tottal].name);
    checkacid(fn, tottal);
    status[tottal] = kKindAnsi;
    ++tottal;
  }

  if (tottal < kMaxEntries) {
    for (int done = pc::findfirst("*.BIN", &blk, pc::FA_NORMAL);
         done == 0 && tottal < kMaxEntries; done = pc::findnext(&blk)) {
      store_name(tottal, blk);
      status[tottal] = kKindBin;
      ++tottal;
    }
  }
  return tottal;
}

}  // namespace catalogue
