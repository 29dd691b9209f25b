#include "services/png_stream.h"

#include <zlib.h>
#if PACKVIEW_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "services/deflate_join.h"
#include "services/work_share.h"

namespace pc::render {
namespace {

// Rows gathered before the streaming compressor is called, to keep calls
// few.
constexpr size_t kPendingBytes = 64 << 10;

// libdeflate compresses a whole buffer at once, several times faster than
// zlib. A picture of more than this many bytes of rows is compressed in
// parts of this size, several at once, which bounds its memory; measured on
// real art, parts of this size cost 0.5% of the size.
constexpr size_t kPartBytes = 128 << 10;

// libdeflate's level, measured on the corpus of real art (324 ANSI files,
// libdeflate 1.14): level 6 gave 4.96 MB of pictures in 0.76 s, 7 4.73 MB in
// 1.25 s, 8 4.49 MB in 2.5 s. Level 7 keeps the pictures below other
// converters' in size; its time is mostly spent on threads of its own.
constexpr int kLevel = 7;

// Black rows running on for this many bytes are written as copies of zeros
// without the compressor (deflate_zeros), which would take as long over them
// as over any other row. From this length on, the rows after them lose
// nothing: the compressor's window would hold only those zeros.
constexpr size_t kZeroRunBytes = 32 << 10;

// The rows at the end of a picture that the thread drawing it compresses
// itself in a batch, about as long as the parts other threads took last
// take them.
constexpr size_t kKeptAtTheEnd = kPartBytes;

// Filter types a row can start with.
constexpr char kFilterNone = 0;
constexpr char kFilterUp = 2;
void put32(std::string& out, uint32_t value) {
  const char bytes[4] = {
      static_cast<char>(value >> 24), static_cast<char>(value >> 16),
      static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

void put_chunk(std::string& out, const char* type, const char* data,
               size_t size) {
  put32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.append(type, 4);
  out.append(data, size);
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + start),
                size + 4);
  put32(out, static_cast<uint32_t>(crc));
}

std::string header(int width, int height, int bit_depth, int colour_type) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr += static_cast<char>(bit_depth);
  ihdr += static_cast<char>(colour_type);
  ihdr.append(3, '\0');  // deflate, adaptive filtering, no interlace
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
  return out;
}

}  // namespace

struct PngStream::Deflater {
  z_stream z{};
  bool ready = false;
  Deflater() {
    // Text-mode pictures repeat their rows within a cell row and their
    // cells along a row, well inside the 32 KiB window. Measured on real
    // art, level 5 with the largest hash finds enough of those repeats to
    // stay below the size of other converters' pictures, in four fifths of
    // the default level's time.
    ready = deflateInit2(&z, 5, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
};

// A compressor and its output buffer, kept for every part one thread
// compresses: allocated once, their pages are touched once.
struct PartCompressor {
#if PACKVIEW_HAVE_LIBDEFLATE
  libdeflate_compressor* compressor = nullptr;
  ~PartCompressor() {
    if (compressor) libdeflate_free_compressor(compressor);
  }
#endif
  std::unique_ptr<char[]> out;
  size_t out_size = 0;
};

// The parts of a large picture: each is compressed on a thread of its own
// into raw deflate blocks, and they are joined in order into one stream. The
// threads are started as parts come, up to `threads`, and each compresses
// part after part until the picture is done.
struct PngStream::Parts {
  struct Compressed {
    std::string blocks;  // empty when the compressor failed
    uint32_t adler = 1;  // of the part's rows
    size_t length = 0;   // their bytes
  };
  struct Job {
    std::string rows;
    bool last;
    std::promise<Compressed> done;
  };
  size_t threads = 1;
  WorkShare* share = nullptr;  // a batch's threads, or threads of its own
  // Bytes of rows the picture has still to come after the part started.
  size_t rows_to_come = 0;
  std::deque<std::future<Compressed>> running;
  uint32_t adler = 1;  // of the rows joined so far
  std::string joined;  // their blocks
  bool failed = false;
  PartCompressor here;  // for the parts compressed on the calling thread

  std::mutex mutex;  // guards what follows
  std::condition_variable wake;
  std::deque<Job> jobs;
  size_t idle = 0;  // workers waiting for a job
  bool closing = false;
  std::vector<std::thread> workers;

  ~Parts();
  static Compressed compress(const std::string& rows, bool last,
                             PartCompressor* with);
  void work();
  bool hand_over(std::string* rows, bool last);
  void start(std::string rows, bool last);
  void lend(std::string rows, bool last);
  void start_zeros(size_t count, bool last);
  void take_first();
};

PngStream::Parts::~Parts() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    closing = true;
  }
  wake.notify_all();
  for (std::thread& worker : workers) worker.join();
}

PngStream::Parts::Compressed PngStream::Parts::compress(const std::string& rows,
                                                        bool last,
                                                        PartCompressor* with) {
  Compressed part;
  part.length = rows.size();
#if PACKVIEW_HAVE_LIBDEFLATE
  part.adler = libdeflate_adler32(1, rows.data(), rows.size());
  if (rows.empty()) {
    part.blocks.assign("\x03\x00", 2);  // one empty, last, fixed block
    return part;
  }
  if (!with->compressor) with->compressor = libdeflate_alloc_compressor(kLevel);
  if (!with->compressor) return part;
  // Left uninitialised: zeroing the bound's bytes would touch pages that
  // the compressor, writing a few times fewer, never does.
  const size_t bound =
      libdeflate_deflate_compress_bound(with->compressor, rows.size());
  if (with->out_size < bound) {
    with->out.reset(new (std::nothrow) char[bound]);
    with->out_size = with->out ? bound : 0;
    if (!with->out) return part;
  }
  const size_t size = libdeflate_deflate_compress(
      with->compressor, rows.data(), rows.size(), with->out.get(), bound);
  part.blocks.assign(with->out.get(), size);
  if (size == 0 || (!last && !make_joinable(&part.blocks))) part.blocks.clear();
#else
  (void)rows;
  (void)last;
  (void)with;
#endif
  return part;
}

// A worker: the next part waiting, until the picture is done.
void PngStream::Parts::work() {
  PartCompressor mine;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    ++idle;
    wake.wait(lock, [this] { return closing || !jobs.empty(); });
    --idle;
    if (closing) return;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job.done.set_value(compress(job.rows, job.last, &mine));
    lock.lock();
  }
}

// Queues the rows for a worker, starting one when none waits; false when no
// thread is to be had.
bool PngStream::Parts::hand_over(std::string* rows, bool last) {
  std::promise<Compressed> done;
  std::future<Compressed> compressed = done.get_future();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (idle <= jobs.size() && workers.size() < threads) {
      try {
        workers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        if (workers.empty()) return false;
      }
    }
    jobs.push_back({std::move(*rows), last, std::move(done)});
  }
  wake.notify_one();
  running.push_back(std::move(compressed));
  return true;
}

void PngStream::Parts::start(std::string rows, bool last) {
  while (running.size() >= threads ||
         (share && !running.empty() &&
          running.front().wait_for(std::chrono::seconds(0)) ==
              std::future_status::ready))
    take_first();
  // A picture of one part is compressed here, and so is a short part (the
  // rows before a run of black ones): neither is worth a thread. A batch's
  // threads are there already, and take short parts too, but for the last
  // ones of a picture: this thread compresses those while the others finish
  // the parts they took, rather than waiting for them at the end.
  const bool only_part = last && running.empty();
  if (threads > 1 && share && !only_part) {
    if (rows_to_come >= kKeptAtTheEnd) {
      lend(std::move(rows), last);
      return;
    }
  } else if (threads > 1 && rows.size() >= kPartBytes && !only_part &&
             hand_over(&rows, last)) {
    return;
  }
  std::promise<Compressed> done;
  done.set_value(compress(rows, last, &here));
  running.push_back(done.get_future());
}

// A part goes to the batch's threads, or is compressed here when enough
// parts wait for them.
void PngStream::Parts::lend(std::string rows, bool last) {
  auto part = std::make_shared<std::packaged_task<Compressed()>>(
      [last, part_rows = std::move(rows)] {
        PartCompressor mine;
        return compress(part_rows, last, &mine);
      });
  running.push_back(part->get_future());
  std::function<void()> task = [part] { (*part)(); };
  if (!share->offer(task)) (*part)();
}

void PngStream::Parts::start_zeros(size_t count, bool last) {
  Compressed part;
  part.blocks = deflate_zeros(count);
  if (!last && !make_joinable(&part.blocks)) part.blocks.clear();
  part.adler = static_cast<uint32_t>(count % 65521) << 16 | 1;
  part.length = count;
  std::promise<Compressed> done;
  done.set_value(std::move(part));
  running.push_back(done.get_future());
}

void PngStream::Parts::take_first() {
  if (share) {
    // Parts waiting for a thread are compressed here until this one is
    // done.
    std::future<Compressed>& first = running.front();
    share->wait_until([&first] {
      return first.wait_for(std::chrono::seconds(0)) ==
             std::future_status::ready;
    });
  }
  const Compressed part = running.front().get();
  running.pop_front();
  if (part.blocks.empty()) failed = true;
  if (failed) return;
  joined += part.blocks;
  adler = static_cast<uint32_t>(
      adler32_combine(adler, part.adler, static_cast<z_off_t>(part.length)));
}

PngStream::PngStream(int height, size_t row_bytes, PartThreads threads)
    : row_bytes_(row_bytes), height_(height) {
  streaming_ = !PACKVIEW_HAVE_LIBDEFLATE;
  if (streaming_) {
    deflater_ = std::make_unique<Deflater>();
    failed_ = !deflater_->ready;
  } else {
    parts_ = std::make_unique<Parts>();
    parts_->share = threads.share;
    // The parts in hand at most, on threads of its own. A batch's threads
    // keep no more parts waiting than they have threads with no piece left,
    // and those done are joined as they come: this thread draws on rather
    // than wait for them.
    const size_t shared = threads.share ? threads.share->threads() : 0;
    parts_->threads =
        shared > 1    ? SIZE_MAX
        : shared == 1 ? 1
        : threads.count > 0
            ? static_cast<size_t>(threads.count)
            : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    pending_.reserve(part_capacity());
  }
}

size_t PngStream::part_capacity() const {
  return std::min((row_bytes_ + 1) * static_cast<size_t>(height_),
                  kPartBytes + row_bytes_ + 1);
}

// The rows gathered so far go to a part of their own.
void PngStream::start_part(bool last) {
  parts_->rows_to_come =
      static_cast<size_t>(height_ - rows_added_) * (row_bytes_ + 1);
  parts_->start(std::move(pending_), last);
  pending_.clear();
  pending_.reserve(part_capacity());
}

// Black rows gathered: a run long enough is a part of its own, a short one
// goes with the other rows.
void PngStream::place_zeros(bool last) {
  if (zero_bytes_ >= kZeroRunBytes) {
    if (!pending_.empty()) start_part(false);
    parts_->start_zeros(zero_bytes_, last);
  } else {
    pending_.append(zero_bytes_, '\0');
    if (last) start_part(true);
  }
  zero_bytes_ = 0;
}

PngStream::~PngStream() = default;

std::unique_ptr<PngStream> PngStream::palette16(
    int width, int height, const std::array<uint8_t, 16 * 3>& colour_map,
    PartThreads threads) {
  std::unique_ptr<PngStream> png(
      new PngStream(height, (static_cast<size_t>(width) + 1) / 2, threads));
  png->file_ = header(width, height, 4, 3);
  put_chunk(png->file_, "PLTE",
            reinterpret_cast<const char*>(colour_map.data()),
            colour_map.size());
  return png;
}

std::unique_ptr<PngStream> PngStream::rgb(int width, int height,
                                          PartThreads threads) {
  std::unique_ptr<PngStream> png(
      new PngStream(height, static_cast<size_t>(width) * 3, threads));
  png->file_ = header(width, height, 8, 2);
  return png;
}

std::unique_ptr<PngStream> PngStream::indexed(int width, int height, int bits,
                                              PartThreads threads) {
  std::unique_ptr<PngStream> png(new PngStream(
      height, (static_cast<size_t>(width) * bits + 7) / 8, threads));
  png->file_ = header(width, height, bits, 3);
  return png;
}

void PngStream::set_palette(const uint8_t* rgb, size_t colours) {
  if (colours == 0 || colours > 256) {
    failed_ = true;
    return;
  }
  put_chunk(file_, "PLTE", reinterpret_cast<const char*>(rgb), 3 * colours);
}

void PngStream::add_row(const uint8_t* row) {
  if (rows_added_ >= height_) {
    failed_ = true;
    return;
  }
  // Most rows of a text screen equal the row above: the Up filter makes
  // them zeros, which cost nearly nothing. Other rows are palette numbers,
  // for which differences to a neighbour only scatter the repeats. A row of
  // zeros (black) stays as it is, so that its zeros run on without the
  // filter's number between rows.
  const bool repeat =
      rows_added_ > 0 && std::memcmp(previous_.data(), row, row_bytes_) == 0;
  const bool zeros = row_bytes_ > 0 && row[0] == 0 &&
                     std::memcmp(row, row + 1, row_bytes_ - 1) == 0;
  if (zeros && parts_) {
    zero_bytes_ += row_bytes_ + 1;  // filter 0 and the row
    if (!repeat)
      previous_.assign(reinterpret_cast<const char*>(row), row_bytes_);
    ++rows_added_;
    return;
  }
  if (zero_bytes_ > 0) place_zeros(false);
  if (repeat && !zeros) {
    pending_ += kFilterUp;
    pending_.append(row_bytes_, '\0');
  } else {
    pending_ += kFilterNone;
    pending_.append(reinterpret_cast<const char*>(row), row_bytes_);
    if (!repeat)
      previous_.assign(reinterpret_cast<const char*>(row), row_bytes_);
  }
  ++rows_added_;
  if (streaming_ && pending_.size() >= kPendingBytes) compress(false);
  if (parts_ && pending_.size() >= kPartBytes && !failed_) start_part(false);
}

void PngStream::compress(bool last) {
  if (failed_) return;
  z_stream& z = deflater_->z;
  z.next_in = reinterpret_cast<Bytef*>(pending_.data());
  z.avail_in = static_cast<uInt>(pending_.size());
  char out[32 << 10];
  int status = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      failed_ = true;
      return;
    }
    idat_.append(out, sizeof out - z.avail_out);
  } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
  pending_.clear();
}

// The zlib stream of the joined parts: its header, their blocks, and the
// checksum of all rows.
void PngStream::join_parts() {
  if (!failed_) place_zeros(true);
  while (!parts_->running.empty()) parts_->take_first();
  if (parts_->failed) failed_ = true;
  if (failed_) return;
  idat_.assign("\x78\x9C", 2);
  idat_ += parts_->joined;
  put32(idat_, parts_->adler);
  parts_->joined.clear();
}

std::string PngStream::finish() {
  if (rows_added_ != height_) failed_ = true;
  if (streaming_) {
    compress(true);
  } else {
    join_parts();
  }
  if (failed_) return {};
  // IDAT chunks of at most 1 MiB each.
  constexpr size_t kChunk = 1 << 20;
  file_.reserve(file_.size() + idat_.size() + 12 * (idat_.size() / kChunk + 2));
  for (size_t at = 0; at < idat_.size(); at += kChunk) {
    put_chunk(file_, "IDAT", idat_.data() + at,
              std::min(kChunk, idat_.size() - at));
  }
  if (idat_.empty()) failed_ = true;
  put_chunk(file_, "IEND", nullptr, 0);
  idat_.clear();
  if (failed_) return {};
  return std::move(file_);
}

}  // namespace pc::render
