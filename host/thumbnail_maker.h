// The host's maker of piece pictures for the gallery (and the contact
// sheet): a pool of worker threads, one a core, that take requests lowest
// priority first, open each piece through the whole collection by its path
// (one source a worker), draw its top as an export with --thumbnail draws
// it, and keep the pictures in the thumbnail cache (host/thumbnail_cache.h)
// so that the next look costs a file read.
#pragma once

#include <memory>
#include <string>

#include "host/thumbnail_cache.h"
#include "platform/backend_settings.h"
#include "platform/thumbnail_service.h"
#include "services/zip_source.h"

namespace host {

struct ThumbnailMakerOptions {
  int workers = 0;  // threads; 0: one a core
  // The font and the user's choices of cell width and stretch, as export
  // takes them (settings.files is set by the maker).
  pc::BackendSettings settings;
  // Where pictures are kept; empty folders keep none. Pictures of a look
  // the user forced (--9dot, --8dot, --aspect, --no-aspect, --font) and of
  // classic mode's decoding are never kept.
  CacheFolders cache;
  pc::ZipLimits limits;  // the packs' caps, those of an export
  // True: the workers begin with the first request (none before it, in a
  // run that never shows a gallery); false: they wait for start(), so that
  // a test can queue first.
  bool start = true;
};

// What a maker has done, for tests and benchmarks.
struct ThumbnailCounts {
  int drawn = 0;       // pictures drawn from their pieces
  int from_cache = 0;  // pictures taken from the cache
  int failed = 0;      // requests that gave no picture
};

// Once set_ready_signal returns, the signal it replaced is never called
// again: setting none before what the signal wakes goes is safe. The
// signals of the workers are called one at a time, so a signal must not
// wait for the program's thread.
class ThumbnailMaker : public pc::ThumbnailService {
 public:
  ~ThumbnailMaker() override = default;
  // Lets the workers of a maker made with options.start false begin.
  virtual void start() = 0;
  virtual ThumbnailCounts counts() const = 0;
};

// A maker, or null with the reason when the font cannot be had. Each
// picture is the one `--export --thumbnail` draws, to the pixel, whether
// drawn or taken from the cache (a contact sheet's too).
std::unique_ptr<ThumbnailMaker> make_thumbnail_maker(
    const ThumbnailMakerOptions& options, std::string* why_not);

// The maker a run of packview gets: one a core, the user's cache folders
// from the environment. Its font is loaded with the first picture, so that
// a run without a gallery pays nothing; without one, no picture is made
// and its notice says why.
std::unique_ptr<ThumbnailMaker> make_run_thumbnail_maker(
    const pc::BackendSettings& settings);

}  // namespace host
