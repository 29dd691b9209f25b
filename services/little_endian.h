// Little-endian numbers read from bytes, as the records of a zip pack
// store them.
#pragma once

#include <cstdint>

namespace pc {

inline uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(le16(p)) | static_cast<uint32_t>(le16(p + 2))
                                              << 16;
}
inline uint64_t le64(const uint8_t* p) {
  return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4))
                                              << 32;
}

}  // namespace pc
