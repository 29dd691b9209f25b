// The MD5 digest, which names the pictures of the shared thumbnail cache
// (the digest of a file's URI) and of packview's own.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The digest of `bytes` as 32 lowercase hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace pc
