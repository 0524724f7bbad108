#include "shell/progress.h"

#include "text/gbk.h"

namespace pagewick {

const Text& CancelCaption() { return "取消"_gbk; }
const Text& CancellingWords() { return "正在取消…"_gbk; }

bool WaitProgress::Waiting(Activity* activity, Clock::time_point now) {
  if (activity != watched_) {
    watched_ = activity;
    since_ = now;
  }
  return activity != nullptr && now - since_ >= showAfter_;
}

bool WaitProgress::Ended(const Activity& activity) {
  if (&activity != watched_) return false;
  watched_ = nullptr;
  return true;
}

Text WaitProgress::What() const {
  if (cancelling_) return CancellingWords();
  return watched_ != nullptr ? watched_->description() : Text();
}

Text WaitProgress::Amount(int64_t received, int64_t total, Clock::time_point now) const {
  return ProgressAmount(received, total, std::chrono::duration<double>(now - since_).count());
}

bool WaitProgress::Cancel() {
  if (cancelling_ || watched_ == nullptr) return false;
  cancelling_ = true;
  watched_->Cancel();
  return true;
}

}  // namespace pagewick
