#include "platform/web/member_source.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace pc::web {
namespace {

// One entry of the tree: a file, or a folder or pack with entries of its own.
struct Node {
  std::string name;
  DosLongKind kind = DosLongKind::kFolder;
  int64_t size = 0;
  bool readable = false;
  bool utf8 = false;
  std::string why;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::vector<std::unique_ptr<Node>> entries;  // in the order given
  std::map<std::string, Node*, std::less<>> by_name;

  Node* find(std::string_view entry) const {
    const auto found = by_name.find(entry);
    return found == by_name.end() ? nullptr : found->second;
  }

  // The entry `entry_name`, made a folder when it is not there yet.
  Node* child(std::string_view entry_name, bool utf8_name) {
    if (Node* found = find(entry_name)) return found;
    auto made = std::make_unique<Node>();
    made->name = std::string(entry_name);
    made->utf8 = utf8_name;
    Node* node = made.get();
    by_name.emplace(made->name, node);
    entries.push_back(std::move(made));
    return node;
  }
};

// One folder or pack of the tree; every source of the tree keeps it all.
class MemberSource : public DosSource {
 public:
  MemberSource(std::shared_ptr<const Node> tree, const Node* folder)
      : tree_(std::move(tree)), folder_(folder) {}

  std::vector<DosSourceFile> list() override {
    std::vector<DosSourceFile> files;
    // A pack is a plain file too, as in a folder on disk.
    for (const auto& entry : folder_->entries)
      if (entry->kind != DosLongKind::kFolder)
        files.push_back({entry->name, entry->size});
    return files;
  }

  std::vector<DosLongEntry> list_long() override {
    std::vector<DosLongEntry> listed;
    listed.reserve(folder_->entries.size());
    for (const auto& entry : folder_->entries)
      listed.push_back({entry->name, entry->kind, entry->size, entry->utf8});
    return listed;
  }

  std::unique_ptr<DosStream> open(const std::string& real_name) override {
    const Node* file = folder_->find(real_name);
    if (file == nullptr || file->kind != DosLongKind::kFile ||
        !file->readable || !file->bytes)
      return nullptr;
    return std::make_unique<MemoryStream>(file->bytes);
  }

  std::string why_unreadable(const std::string& real_name) override {
    const Node* file = folder_->find(real_name);
    return file == nullptr ? std::string() : file->why;
  }

  std::unique_ptr<DosSource> enter(const std::string& name,
                                   std::string* why) override {
    const Node* inner = folder_->find(name);
    if (inner == nullptr) {
      *why = "no longer there";
      return nullptr;
    }
    if (inner->kind == DosLongKind::kFile) {
      *why = "not a folder or a pack";
      return nullptr;
    }
    if (inner->kind == DosLongKind::kPack && !inner->why.empty()) {
      *why = inner->why;
      return nullptr;
    }
    return std::make_unique<MemberSource>(tree_, inner);
  }

 private:
  std::shared_ptr<const Node> tree_;
  const Node* folder_;
};

}  // namespace

std::unique_ptr<DosSource> make_member_source(std::vector<Member> members) {
  auto root = std::make_shared<Node>();
  for (Member& member : members) {
    // The folders on the way, then the member itself; an empty name between
    // two slashes is no folder.
    Node* folder = root.get();
    std::string_view rest = member.path;
    size_t slash = 0;
    while ((slash = rest.find('/')) != std::string_view::npos) {
      if (slash > 0) {
        folder = folder->child(rest.substr(0, slash), member.utf8);
        if (folder->kind == DosLongKind::kFile) break;  // a file, not a folder
      }
      rest.remove_prefix(slash + 1);
    }
    if (folder->kind == DosLongKind::kFile || rest.empty()) continue;
    Node* node = folder->find(rest);
    // A folder met on the way to earlier members may be named a pack now.
    if (node != nullptr && (node->kind != DosLongKind::kFolder ||
                            member.kind != DosLongKind::kPack))
      continue;
    if (node == nullptr) node = folder->child(rest, member.utf8);
    node->kind = member.kind;
    node->size = member.size;
    node->readable = member.readable;
    node->why = std::move(member.why);
    if (member.readable)
      node->bytes =
          std::make_shared<const std::vector<uint8_t>>(std::move(member.bytes));
  }
  const Node* top = root.get();
  return std::make_unique<MemberSource>(std::move(root), top);
}

}  // namespace pc::web
