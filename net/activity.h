// Activities: what a click is waiting for on the network ("正在搜索：飞库网", "正在下载：<file>"),
// so that the window can say so while a wait lasts, and whether the reader cancelled it.
//
// A handler opens an Activity around its requests. Activities nest (a search started from the
// request routine's event pump runs inside another); the innermost is the current one. The
// application sets a display, which every wait of the internet layer reaches between its
// slices: the display shows the current activity with the bytes received so far and may cancel
// it. A cancelled activity fails the wait under way and every later wait inside it at once, so
// the handler ends soon and asks cancelled() to tell a cancel from a failure.
//
//   Activity searching(TextConcat("正在搜索："_gbk, siteName));
//   const ByteBuffer page = FetchPage(address);
//   if (searching.cancelled()) return;  // no message: the reader asked for it
#pragma once

#include <cstdint>

#include "text/text.h"

namespace pagewick {

class Activity {
 public:
  explicit Activity(Text description);
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  const Text& description() const { return description_; }
  bool cancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = true; }

 private:
  Text description_;
  bool cancelled_ = false;
  Activity* outer_ = nullptr;
};

// The innermost activity under way; nullptr when there is none.
Activity* CurrentActivity();

// What shows activities: the application's progress window.
class ActivityDisplay {
 public:
  virtual ~ActivityDisplay() = default;
  // Between slices of a wait (about every 30 ms): the body bytes received so far and the
  // announced total (-1 when unknown); activity is the current one, nullptr when there is none.
  // Also called after a cancel, until the wait has returned. The display may paint and may
  // cancel the activity; it must start no handler (pump_hook.h) and no request.
  virtual void Waiting(Activity* activity, int64_t received, int64_t total) = 0;
  // The activity is over; what follows (a message, the next step) is no longer its wait.
  virtual void Ended(const Activity& activity) = 0;
};

// nullptr removes the display; waits then go on by themselves unless Cancel is called.
void SetActivityDisplay(ActivityDisplay* display);

}  // namespace pagewick
