/*
 * Serves files held in memory, as a listing and as streams read by offset. The source takes the
 * members over at construction and indexes them by name; a stream it opens shares the member's
 * bytes instead of copying them. Members are const from then on and streams keep no position.
 */
#include "platform/web/member_source.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace pc::web {
namespace {

class MemberStream : public DosStream {
 public:
  explicit MemberStream(std::shared_ptr<const Member> member)
      : member_(std::move(member)) {}

  int64_t read_at(int64_t offset, void* buffer, size_t count) override {
    if (offset < 0) return -1;
    const auto size = static_cast<int64_t>(member_->bytes.size());
    if (offset >= size) return 0;
    // Cuts a read that runs past the end: with 10 bytes, offset 8 and count 5, 2 are copied.
    count = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(count), size - offset));
    std::memcpy(buffer, member_->bytes.data() + offset, count);
    return static_cast<int64_t>(count);
  }

  int64_t length() override {
    return static_cast<int64_t>(member_->bytes.size());
  }

 private:
  // Shared ownership keeps the bytes alive even if the source goes first.
  std::shared_ptr<const Member> member_;
};

class MemberSource : public DosSource {
 public:
  explicit MemberSource(std::vector<Member> members) {
    for (Member& member : members) {
      auto held = std::make_shared<const Member>(std::move(member));
      // emplace leaves an existing entry alone, so a later duplicate is only listed. It copies
      // `held`, which the next line empties.
      by_name_.emplace(held->name, held);
      members_.push_back(std::move(held));
    }
  }

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    files.reserve(members_.size());
    for (const auto& member : members_)
      files.push_back({member->name, member->size});
    return files;
  }

  std::unique_ptr<DosStream> open(const std::string& real_name) override {
    const auto found = by_name_.find(real_name);
    if (found == by_name_.end() || !found->second->readable) return nullptr;
    return std::make_unique<MemberStream>(found->second);
  }

 private:
  std::vector<std::shared_ptr<const Member>> members_;
  std::map<std::string, std::shared_ptr<const Member>> by_name_;
};

}  // namespace

std::unique_ptr<DosSource> make_member_source(std::vector<Member> members) {
  return std::make_unique<MemberSource>(std::move(members));
}

}  // namespace pc::web
