// SPDX-License-Identifier: Apache-2.0
// SHA-256 by OpenSSL's libcrypto.
#include "workbench/text/digest.h"

#include <openssl/evp.h>

#include <new>

namespace zendra::workbench {

// Feeds bytes through one OpenSSL context kept behind State, so the header needs no OpenSSL types:
// construction starts it, add() extends it in call order and hex() ends it.
struct Digest::State {
  EVP_MD_CTX* context = nullptr;
};

Digest::Digest() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    // A throwing constructor never reaches the destructor, so the context is freed here; freeing
    // null does nothing.
    EVP_MD_CTX_free(state_->context);
    throw std::bad_alloc();
  }
}

Digest::~Digest() { EVP_MD_CTX_free(state_->context); }

void Digest::add(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Digest::hex() {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->context, sum, &size);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t{2} * size);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first: byte 0xa3 gives "a3", so 32 bytes give 64 digits.
    text += kDigits[sum[i] >> 4];
    text += kDigits[sum[i] & 15];
  }
  return text;
}

std::string digest_of(std::string_view bytes) {
  Digest d;
  d.add(bytes);
  return d.hex();
}

bool is_digest(std::string_view text) {
  // Upper-case A to F is refused, since hex() writes only lower case.
  return text.size() == kDigestDigits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace zendra::workbench
