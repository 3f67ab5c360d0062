// SPDX-License-Identifier: Apache-2.0
// Progress told to the installed display.
#include "workbench/text/progress.h"

namespace zendra::workbench {
namespace {

// The display main installed; null: none.
ProgressDisplay* installed = nullptr;

// The installed display when ENABLED; null otherwise.
ProgressDisplay* display_if(bool enabled) noexcept { return enabled ? installed : nullptr; }

}  // namespace

void install_progress_display(ProgressDisplay* display) noexcept { installed = display; }

bool stderr_is_terminal() noexcept { return installed && installed->shown(); }

bool progress_beside(std::FILE* out) noexcept { return installed && installed->beside(out); }

Progress::Progress(std::int64_t total, bool enabled, const char* unit) : display_(display_if(enabled)) {
  if (display_) display_->begin(total > 0 ? total : 0, unit);
}

Progress::~Progress() { finish(); }

void Progress::finish() noexcept {
  if (display_) display_->end();
}

Activity::Activity(const char* what, bool enabled) noexcept : display_(display_if(enabled)) {
  if (display_) display_->activity(what);
}

Activity::~Activity() {
  if (display_) display_->end();
}

}  // namespace zendra::workbench
