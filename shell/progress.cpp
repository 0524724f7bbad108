/*
 * Words a wait's amount and bar fill, and keeps a stack of nested waits whose last entry is the
 * one the window speaks of. Waiting pushes or trims that stack, Ended removes an entry, and What,
 * Amount and Cancel read or mark the last entry.
 */
#include "shell/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "text/gbk.h"

namespace pagewick {

const Text& CancelCaption() { return "取消"_gbk; }
const Text& CancellingWords() { return "正在取消…"_gbk; }

namespace {

Text Size(int64_t bytes) {
  if (bytes < 1024) return TextConcat(std::to_string(bytes), " ", "字节"_gbk);
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Divides by 1024 while the value is 1024 or more, stopping at TB: 1258291 bytes gives 1228.8
  // KB, then 1.2 MB.
  for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
  char number[64];
  std::snprintf(number, sizeof number, "%.1f %s", value, units[unit]);
  return Text(number);
}

}  // namespace

Text ProgressAmount(int64_t received, int64_t total, double seconds) {
  Text amount = TextConcat("已接收 "_gbk, Size(received));
  if (total >= 0) amount = TextConcat(amount, "，共 "_gbk, Size(total));
  if (seconds >= 1 && received > 0) {
    amount = TextConcat(amount, "，每秒 "_gbk, Size(static_cast<int64_t>(received / seconds)));
  }
  return amount;
}

std::optional<int> ProgressBarFilled(int64_t received, int64_t total, int length) {
  if (total <= 0) return std::nullopt;
  // Clamping received to total keeps the bar from passing its end: (9, 4, 80) gives 4 * 80 / 4 =
  // 80.
  return static_cast<int>(std::min(received, total) * length / total);
}

bool ProgressRules::Waiting(Activity* activity, Clock::time_point now) {
  if (activity == nullptr) return false;
  const auto known = std::find_if(waits_.begin(), waits_.end(), [activity](const Wait& wait) {
    return wait.activity == activity;
  });
  if (known == waits_.end()) {
    waits_.push_back(Wait{activity, now});
  } else {
    // If a known activity waits again, every wait pushed after it ended without Ended being
    // called, so those are dropped and it becomes the last entry again.
    waits_.erase(known + 1, waits_.end());  // inner ones that ended untold
  }
  return now - waits_.back().since >= showAfter_;
}

bool ProgressRules::Ended(const Activity& activity) {
  const auto known = std::find_if(waits_.begin(), waits_.end(), [&activity](const Wait& wait) {
    return wait.activity == &activity;
  });
  if (known == waits_.end()) return false;
  // Only the last entry is watched; removing an outer one here leaves the window showing the inner
  // one.
  const bool watched = known + 1 == waits_.end();
  waits_.erase(known);
  return watched;
}

Text ProgressRules::What() const {
  if (waits_.empty()) return Text();
  return waits_.back().cancelling ? CancellingWords() : waits_.back().activity->description();
}

Text ProgressRules::Amount(int64_t received, int64_t total, Clock::time_point now) const {
  // With no wait, the elapsed time is zero, so the amount carries no speed.
  const Clock::time_point since = waits_.empty() ? now : waits_.back().since;
  return ProgressAmount(received, total, std::chrono::duration<double>(now - since).count());
}

bool ProgressRules::Cancel() {
  if (waits_.empty() || waits_.back().cancelling) return false;
  waits_.back().cancelling = true;
  waits_.back().activity->Cancel();
  return true;
}

}  // namespace pagewick
