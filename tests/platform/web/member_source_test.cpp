// The web page's members as a tree: what each folder and pack lists, what
// opens, what enters, and why not.
#include "platform/web/member_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::web {
namespace {

// Takes the size from the bytes, so the two agree. The kind stays at Member's default, which the
// listings below show as f; utf8 false is what puts 437 in them.
Member file(std::string path, std::string bytes, bool utf8 = true) {
  Member m;
  m.path = std::move(path);
  m.size = static_cast<int64_t>(bytes.size());
  m.readable = true;
  m.utf8 = utf8;
  m.bytes.assign(bytes.begin(), bytes.end());
  return m;
}

// The size is passed in because there are no bytes to count, and readable is left at its default.
// The reason given here is what why_unreadable must return.
Member unreadable(std::string path, int64_t size, std::string why) {
  Member m;
  m.path = std::move(path);
  m.size = size;
  m.why = std::move(why);
  return m;
}

// A folder or pack with an entry of its own. The size is not set, so a pack lists as 0 in
// plain_listing; a reason makes enter fail with that text.
Member entry(std::string path, DosLongKind kind, std::string why = {}) {
  Member m;
  m.path = std::move(path);
  m.kind = kind;
  m.utf8 = true;
  m.why = std::move(why);
  return m;
}

// "name:kind" of each long entry, kinds as f (file), d (folder), p (pack).
std::string long_listing(DosSource& source) {
  std::string text;
  for (const DosLongEntry& e : source.list_long()) {
    // Starting from e.name makes this string concatenation, so the kind is appended as a
    // character. A CP437 folder named deep gives "deep:d437 ".
    text += e.name + ':' +
            (e.kind == DosLongKind::kFile     ? 'f'
             : e.kind == DosLongKind::kFolder ? 'd'
                                              : 'p') +
            (e.utf8 ? "" : "437") + ' ';
  }
  return text;
}

std::string plain_listing(DosSource& source) {
  std::string text;
  for (const DosSourceFile& f : source.list())
    text += f.real_name + '=' + std::to_string(f.size) + ' ';
  return text;
}

std::string read_all(DosSource& source, const std::string& name) {
  auto stream = source.open(name);
  if (!stream) return "<none>";
  std::string bytes(static_cast<size_t>(stream->length()), '\0');
  EXPECT_EQ(stream->read_at(0, bytes.data(), bytes.size()),
            static_cast<int64_t>(bytes.size()));
  return bytes;
}

TEST(MemberSource, FoldersAndPacksListEnterAndOpen) {
  std::vector<Member> members;
  members.push_back(file("LOGO.ANS", "logo"));
  // No entry names 1996 itself: the folder comes from this path alone.
  members.push_back(file("1996/ACID.ANS", "acid"));
  members.push_back(entry("EMPTY", DosLongKind::kFolder));
  members.push_back(entry("scene.zip", DosLongKind::kPack));
  members.push_back(file("scene.zip/IN.ANS", "in"));
  // The false flag also reaches the folder this path creates, so deep lists as d437 although its
  // own name is plain ASCII.
  members.push_back(file("scene.zip/deep/\x8e.ANS", "cp437", false));
  members.push_back(file("LOGO.ANS", "second of the name"));
  // Empty path parts are dropped: the top lists odd, with no nameless folder.
  members.push_back(file("//odd//B.ANS", "b"));
  auto top = make_member_source(std::move(members));

  // Names stand in the order they were first met, and the second LOGO.ANS adds no entry.
  EXPECT_EQ(long_listing(*top), "LOGO.ANS:f 1996:d EMPTY:d scene.zip:p odd:d ");
  // The pack is a plain file too, as natively.
  EXPECT_EQ(plain_listing(*top), "LOGO.ANS=4 scene.zip=0 ");
  EXPECT_EQ(read_all(*top, "LOGO.ANS"), "logo") << "the first of the name";
  EXPECT_EQ(read_all(*top, "1996"), "<none>") << "a folder does not open";

  std::string why;
  auto year = top->enter("1996", &why);
  ASSERT_TRUE(year) << why;
  EXPECT_EQ(plain_listing(*year), "ACID.ANS=4 ");
  EXPECT_EQ(read_all(*year, "ACID.ANS"), "acid");
  EXPECT_EQ(long_listing(*year), "ACID.ANS:f ");

  auto empty = top->enter("EMPTY", &why);
  ASSERT_TRUE(empty);
  EXPECT_EQ(long_listing(*empty), "");

  auto pack = top->enter("scene.zip", &why);
  ASSERT_TRUE(pack) << why;
  EXPECT_EQ(long_listing(*pack), "IN.ANS:f deep:d437 ");
  auto deep = pack->enter("deep", &why);
  ASSERT_TRUE(deep);
  EXPECT_EQ(long_listing(*deep), "\x8e.ANS:f437 ");
  EXPECT_EQ(read_all(*deep, "\x8e.ANS"), "cp437");
  // The tree outlives the source it was entered from.
  top.reset();
  pack.reset();
  EXPECT_EQ(read_all(*deep, "\x8e.ANS"), "cp437");
}

TEST(MemberSource, WhatDoesNotOpenOrEnterSaysWhy) {
  std::vector<Member> members;
  members.push_back(unreadable("OLD.ANS", 99, "encrypted"));
  members.push_back(
      entry("bad.zip", DosLongKind::kPack, "damaged zip (not a zip file)"));
  members.push_back(file("A.ANS", "a"));
  // A.ANS is already a file, so this path has no folder to go into. A.ANS must stay a file of size
  // 1.
  members.push_back(file("A.ANS/B.ANS", "under a file"));
  auto top = make_member_source(std::move(members));

  EXPECT_EQ(plain_listing(*top), "OLD.ANS=99 bad.zip=0 A.ANS=1 ");
  EXPECT_EQ(read_all(*top, "OLD.ANS"), "<none>");
  EXPECT_EQ(top->why_unreadable("OLD.ANS"), "encrypted");
  EXPECT_EQ(top->why_unreadable("A.ANS"), "");
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"bad.zip", "damaged zip (not a zip file)"},
      {"A.ANS", "not a folder or a pack"},
      {"GONE", "no longer there"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the check.
    std::string why;
    EXPECT_EQ(top->enter(c.name, &why), nullptr) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

TEST(MemberSource, AFolderMetOnTheWayMayBeNamedAPackAfter) {
  std::vector<Member> members;
  // This path makes inner.zip a folder first. The pack entry then changes its kind, and the later
  // folder entry must not change it back; one name is listed throughout.
  members.push_back(file("inner.zip/X.ANS", "x"));
  members.push_back(entry("inner.zip", DosLongKind::kPack));
  members.push_back(entry("inner.zip", DosLongKind::kFolder));
  auto top = make_member_source(std::move(members));
  EXPECT_EQ(long_listing(*top), "inner.zip:p ");
}

}  // namespace
}  // namespace pc::web
