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

// The matches a full table had no room for: the one the search `done`
// stands on (when it found one) and the rest of that search, then every BIN
// file when the full table stopped the scan before their search began.
long count_left_out(pc::ffblk& blk, int done, bool bin_searched) {
  long left_out = 0;
  for (; done == 0; done = pc::findnext(&blk)) ++left_out;
  if (!bin_searched) {
    for (done = pc::findfirst("*.BIN", &blk, pc::FA_NORMAL); done == 0;
         done = pc::findnext(&blk))
      ++left_out;
  }
  return left_out;
}

}  // namespace

void checkacid(const char* fn, int16_t i) {
  if (i < 0 || static_cast<size_t>(i) >= ansi.size()) return;
  store_titles(art::read_titles(fn), &ansi[static_cast<size_t>(i)]);
}

int16_t scanfiles(long* left_out) {
  ansi.assign(kMinEntries, ANSI{});
  status.assign(kMinEntries, 0);
  int16_t tottal = 0;
  pc::ffblk blk{};

  int done = pc::findfirst("*.ANS", &blk, pc::FA_NORMAL);
  for (; done == 0 && tottal < kMaxEntries; done = pc::findnext(&blk)) {
    store_name(tottal, blk);
    // The SAUCE reader opens the file by the name that was just stored, while
    // the search still stands on this match.
    char fn[sizeof ansi[tottal].name + 1] = {};
    std::memcpy(fn, ansi[tottal].name, sizeof ansi[tottal].name);
    checkacid(fn, tottal);
    status[tottal] = kKindAnsi;
    ++tottal;
  }

  const bool bin_searched = tottal < kMaxEntries;
  if (bin_searched) {
    for (done = pc::findfirst("*.BIN", &blk, pc::FA_NORMAL);
         done == 0 && tottal < kMaxEntries; done = pc::findnext(&blk)) {
      store_name(tottal, blk);
      status[tottal] = kKindBin;
      ++tottal;
    }
  }
  if (left_out != nullptr)
    *left_out =
        tottal < kMaxEntries ? 0 : count_left_out(blk, done, bin_searched);
  return tottal;
}

}  // namespace catalogue
