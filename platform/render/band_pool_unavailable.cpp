// The band pool of a build without threads (the web build): one band, drawn
// by the caller.
#include "platform/render/band_pool.h"

namespace pc::render {

BandPool::BandPool(int) {}

BandPool::~BandPool() = default;

int BandPool::bands() const { return 1; }

void BandPool::run(const std::function<void(int)>& job) { job(0); }

void BandPool::serve(int) {}

}  // namespace pc::render
