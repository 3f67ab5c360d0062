// SPDX-License-Identifier: Apache-2.0
// SHA-256 digests, as lower-case hexadecimal text: the journal's chain and
// the fingerprint of a stored run's deductions.
#ifndef ZENDRA_WORKBENCH_TEXT_DIGEST_H
#define ZENDRA_WORKBENCH_TEXT_DIGEST_H

#include <memory>
#include <string>
#include <string_view>

namespace zendra::workbench {

// The number of hexadecimal digits of a digest.
inline constexpr std::size_t kDigestDigits = 64;

// A SHA-256 digest made of the bytes given to it, in order.
class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  // Adds BYTES to what is digested.
  void add(std::string_view bytes);
  // The digest of everything added, as 64 lower-case hexadecimal digits.
  // The digest is finished: nothing more may be added.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 digest of BYTES, as 64 lower-case hexadecimal digits.
std::string digest_of(std::string_view bytes);

// True when TEXT has the form of a digest: 64 lower-case hexadecimal digits.
bool is_digest(std::string_view text);

}  // namespace zendra::workbench

#endif
