// The MD5 digest that names the pictures of the thumbnail caches.
#include "services/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Md5, GivesTheKnownDigests) {
  // RFC 1321's own, the thumbnail standard's example URI, and lengths at
  // the edges of the padding: 55 bytes leave room for the length in the
  // last block, 56 do not; 64 and 120 fill whole blocks.
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"file:///home/jens/photos/me.png", "c6ee772d9e49320e97ec29a7eb5b1697"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::md5_hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

}  // namespace
