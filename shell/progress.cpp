#include "shell/progress.h"

#include <algorithm>

#include "text/gbk.h"

namespace pagewick {

const Text& CancelCaption() { return "取消"_gbk; }
const Text& CancellingWords() { return "正在取消…"_gbk; }

bool WaitProgress::Waiting(Activity* activity, Clock::time_point now) {
  if (activity == nullptr) return false;
  const auto known = std::find_if(waits_.begin(), waits_.end(), [activity](const Wait& wait) {
    return wait.activity == activity;
  });
  if (known == waits_.end()) {
    waits_.push_back(Wait{activity, now});
  } else {
    waits_.erase(known + 1, waits_.end());  // inner ones that ended untold
  }
  return now - waits_.back().since >= showAfter_;
}

bool WaitProgress::Ended(const Activity& activity) {
  const auto known = std::find_if(waits_.begin(), waits_.end(), [&activity](const Wait& wait) {
    return wait.activity == &activity;
  });
  if (known == waits_.end()) return false;
  const bool watched = known + 1 == waits_.end();
  waits_.erase(known);
  return watched;
}

Text WaitProgress::What() const {
  if (waits_.empty()) return Text();
  return waits_.back().cancelling ? CancellingWords() : waits_.back().activity->description();
}

Text WaitProgress::Amount(int64_t received, int64_t total, Clock::time_point now) const {
  const Clock::time_point since = waits_.empty() ? now : waits_.back().since;
  return ProgressAmount(received, total, std::chrono::duration<double>(now - since).count());
}

bool WaitProgress::Cancel() {
  if (waits_.empty() || waits_.back().cancelling) return false;
  waits_.back().cancelling = true;
  waits_.back().activity->Cancel();
  return true;
}

}  // namespace pagewick
