// SPDX-License-Identifier: Apache-2.0
// Spooled rows and exact totals.
#include "workbench/output/spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "workbench/text/error.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

// ---- Spool ------------------------------------------------------------------

Spool::Spool() : file_(std::tmpfile()) {
  if (!file_) failed(std::string("cannot make a temporary file: ") + errno_text(errno));
}

Spool::~Spool() { std::fclose(file_); }

void Spool::put(std::string_view text) {
  pending_.append(text);
  // The size is looked at only after the append, so pending_ can pass 256 KiB by the last piece
  // put, and flush then writes it whole.
  if (pending_.size() >= kSpoolChunk) flush();
}

void Spool::put_field(std::string_view text, std::uint32_t number) {
  const std::uint32_t head[2] = {static_cast<std::uint32_t>(text.size()), number};
  // The head skips the size check and only put makes it, so no flush falls between a head and its
  // text.
  pending_.append(reinterpret_cast<const char*>(head), sizeof head);
  put(text);
}

void Spool::flush() {
  if (pending_.empty()) return;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
    cannot_write("a temporary file", errno);
  }
  pending_.clear();
}

void Spool::rewind() {
  // Bytes still in pending_ must reach the file before its position moves, or the reading would
  // miss them.
  flush();
  std::fflush(file_);
  std::rewind(file_);
  chunk_.clear();
  chunk_at_ = 0;
}

bool Spool::ensure(std::size_t n) {
  if (chunk_.size() - chunk_at_ >= n) return true;
  // Order matters: what is left moves to the front before more is read after it.
  chunk_.erase(0, chunk_at_);
  chunk_at_ = 0;
  const std::size_t kept = chunk_.size();
  // At least a whole chunk is asked for even when N is the 8 bytes of a head, so small fields
  // mostly come from memory, while a field longer than a chunk still gets its room.
  chunk_.resize(kept + std::max(n, kSpoolChunk));
  // The second resize cuts the room down to what fread gave, so the size counts real bytes only:
  // with 3 bytes kept and 10 left in the file, it ends at 13.
  chunk_.resize(kept + std::fread(chunk_.data() + kept, 1, chunk_.size() - kept, file_));
  return chunk_.size() >= n;
}

bool Spool::get_field(std::string_view& text, std::uint32_t& number) {
  std::uint32_t head[2];
  if (!ensure(sizeof head)) return false;
  std::memcpy(head, chunk_.data() + chunk_at_, sizeof head);
  chunk_at_ += sizeof head;
  // The head was copied out and stepped over first, because this call may drop everything before
  // chunk_at_ and move the rest.
  if (!ensure(head[0])) return false;
  text = std::string_view(chunk_.data() + chunk_at_, head[0]);
  number = head[1];
  chunk_at_ += head[0];
  return true;
}

void Spool::copy_to(std::FILE* out) {
  rewind();
  std::string buffer(kSpoolChunk, '\0');
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0) std::fwrite(buffer.data(), 1, n, out);
}

void Spool::copy_to_terminal(std::FILE* out) {
  rewind();
  char* line = nullptr;
  std::size_t room = 0;
  ssize_t n;
  std::string shown;
  while ((n = ::getline(&line, &room, file_)) > 0) {
    const auto length = static_cast<std::size_t>(n);
    // The last line may come without a break; then all its bytes are text and none is added.
    const bool ended = line[length - 1] == '\n';
    shown.clear();
    append_for_terminal(shown, std::string_view(line, ended ? length - 1 : length), false);
    if (ended) shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), out);
  }
  // getline reuses and regrows one buffer for all lines, so it is freed once, after the loop.
  std::free(line);
}

// ---- Totals -----------------------------------------------------------------

void Totals::add(std::string_view concept_code, double value) {
  // A linear search over the vector keeps the codes in the order they came; its cost grows with
  // the number of distinct codes.
  auto t = std::find_if(totals_.begin(), totals_.end(), [&](const Total& x) { return x.concept_code == concept_code; });
  if (t == totals_.end()) t = totals_.insert(totals_.end(), Total{std::string(concept_code), 0, 0, {}});
  ++t->entries;
  t->sum.add(value);
  t->value = t->sum.value();
}

}  // namespace zendra::workbench
