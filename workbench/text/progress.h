// SPDX-License-Identifier: Apache-2.0
// Progress of long work (loans, rows, bytes): what the work tells, and the
// display that shows it. The work counts its units done and says when it is
// finished; the display, which main installs (a bar on a terminal), decides
// what is drawn and when. With no display installed nothing is shown.
#ifndef ZENDRA_WORKBENCH_TEXT_PROGRESS_H
#define ZENDRA_WORKBENCH_TEXT_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zendra::workbench {

// Shows the progress of one piece of work at a time.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // True when progress is shown at all.
  virtual bool shown() const noexcept = 0;
  // True when progress is shown and OUT is not where it is shown: a command
  // that prints as it goes shows progress only then, so that it never lands
  // between its lines.
  virtual bool beside(std::FILE* out) const noexcept = 0;
  // Work of TOTAL UNIT begins (TOTAL 0: a count without a bar).
  virtual void begin(std::int64_t total, const char* unit) noexcept = 0;
  // DONE units of the work are done.
  virtual void show(std::int64_t done) noexcept = 0;
  // Work that cannot count its steps begins: WHAT is being done.
  virtual void activity(const char* what) noexcept = 0;
  // The work is finished: whatever was shown of it goes.
  virtual void end() noexcept = 0;
};

// Makes DISPLAY (null: none) the one that shows progress from now on; it
// must outlive the work.
void install_progress_display(ProgressDisplay* display) noexcept;

// True when the installed display shows progress (stderr is a terminal).
bool stderr_is_terminal() noexcept;

// True when the installed display shows progress and OUT is not where it is
// shown.
bool progress_beside(std::FILE* out) noexcept;

class Progress {
 public:
  // Progress of TOTAL UNIT (0: a count without a bar); it shows nothing
  // unless ENABLED.
  Progress(std::int64_t total, bool enabled, const char* unit = "loans");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool enabled() const noexcept { return display_ != nullptr; }
  // DONE units of the total are done. Cheap: it tells the display only
  // every 256 units.
  void update(std::int64_t done) noexcept {
    if (display_ && (done & 0xFF) == 0) display_->show(done);
  }
  // The same, telling the display every time: for work done in large steps
  // (blocks of bytes).
  void update_now(std::int64_t done) noexcept {
    if (display_) display_->show(done);
  }
  // The work is finished.
  void finish() noexcept;

 private:
  ProgressDisplay* display_;  // null: nothing is shown
};

// READ (a function that fills up to ROOM bytes at INTO and returns how many
// it put there) telling PROGRESS the megabytes read so far.
template <typename Read>
auto counting_megabytes(Read read, Progress& progress) {
  return [read, &progress, bytes = std::uint64_t{0}](char* into, std::size_t room) mutable {
    const std::size_t n = read(into, room);
    bytes += n;
    progress.update_now(static_cast<std::int64_t>(bytes >> 20));
    return n;
  };
}

// What is being done, shown while it is done (work that cannot count its
// steps); nothing unless ENABLED.
class Activity {
 public:
  Activity(const char* what, bool enabled) noexcept;
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

 private:
  ProgressDisplay* display_;  // null: nothing is shown
};

}  // namespace zendra::workbench

#endif
