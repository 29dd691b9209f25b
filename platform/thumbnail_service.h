// Pictures of pieces made off the program's thread, as the machine offers
// them to the program's gallery: the program asks for the top of a piece
// at a width and takes the pictures as they are made, so that moving never
// waits for them. The host hands the machine one (made on all cores, kept
// in a cache); without one the gallery shows its tiles without pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// A picture of the top of a piece: `width` x `height` pixels, each
// 0x00RRGGBB, rows top to bottom.
struct Thumbnail {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// One piece to draw. `path` names it as the whole collection opens it: a
// host path down through folders, packs and packs within packs
// ("/art/1996/acid.zip/ACID-ANS/ZII-1.ANS", services/zip_source.h's
// make_collection_source), bytes as stored.
struct ThumbnailRequest {
  uint64_t id = 0;       // the caller's, handed back with the picture
  std::string path;
  int width = 0;         // the picture's width in pixels
  int max_height = 0;    // the top of the piece, at most this many pixels
  int priority = 0;      // lower first (the visible tiles before the rest)
  bool modern = true;    // the decoding and look of modern mode
};

// One finished request: a picture, or none when the piece cannot be drawn.
struct ThumbnailResult {
  uint64_t id = 0;
  std::optional<Thumbnail> picture;
};

class ThumbnailService {
 public:
  virtual ~ThumbnailService() = default;
  // Queues `request`; returns at once. A request for an id already queued
  // replaces it (its new priority counts).
  virtual void request(const ThumbnailRequest& request) = 0;
  // Everything finished since the last call, in the order it finished.
  virtual std::vector<ThumbnailResult> take_finished() = 0;
  // Drops every request not yet started (a new folder, the gallery left).
  virtual void cancel_pending() = 0;
  // Called from a worker thread whenever a result is ready, so that a
  // machine asleep in its key wait wakes; set before the first request.
  virtual void set_ready_signal(std::function<void()> signal) = 0;
  // A one-line notice for the status line, handed out once (a cache that
  // cannot be read or written, passed over), or empty.
  virtual std::string take_notice() { return {}; }
};

}  // namespace pc
