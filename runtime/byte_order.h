// SPDX-License-Identifier: Apache-2.0
// The host records' byte order: numbers are stored little-endian, whatever
// the machine's own order.
#ifndef ZENDRA_RUNTIME_BYTE_ORDER_H
#define ZENDRA_RUNTIME_BYTE_ORDER_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace zendra::rt {

// The little-endian value of the 8 or 4 bytes at BYTES, and its store: one load or
// store of the whole field (a byte swap on a big-endian host).
inline std::uint64_t load_le64(const unsigned char* bytes) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  return bits;
}
inline void store_le64(unsigned char* bytes, std::uint64_t bits) noexcept {
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  std::memcpy(bytes, &bits, sizeof bits);
}
inline std::uint32_t load_le32(const unsigned char* bytes) noexcept {
  std::uint32_t bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
  return bits;
}
inline void store_le32(unsigned char* bytes, std::uint32_t bits) noexcept {
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
  std::memcpy(bytes, &bits, sizeof bits);
}

}  // namespace zendra::rt

#endif
