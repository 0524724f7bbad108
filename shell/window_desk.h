// The desk the search handlers use in the running program, the same under every toolkit:
// Book's text from MainWindow, and the toolkit's message boxes and run directory. And what
// connects a shown window to the layers below.
#pragma once

#include "net/activity.h"
#include "net/pump_hook.h"
#include "sites/desk.h"

namespace pagewick {

// What the desk reads of a toolkit's MainWindow: what Book shows now, as GBK (what it last held
// once the window is gone).
class BookSource {
 public:
  virtual Text BookText() const = 0;

 protected:
  ~BookSource() = default;
};

// The title of a message box whose caller gives none: "信息：".
const Text& DefaultMessageTitle();

class WindowDesk : public Desk {
 public:
  using ShowMessageFunction = int32_t (*)(const Text& message, int32_t flags,
                                          const std::optional<Text>& title);
  using RunDirectoryFunction = Text (*)();

  WindowDesk(const BookSource& window, ShowMessageFunction showMessage,
             RunDirectoryFunction runDirectory)
      : window_(window), showMessage_(showMessage), runDirectory_(runDirectory) {}

  Text BookText() override { return window_.BookText(); }
  int32_t ShowMessage(const Text& message, int32_t flags,
                      const std::optional<Text>& title) override {
    return showMessage_(message, flags, title);
  }
  Text RunDirectory() override { return runDirectory_(); }

 private:
  const BookSource& window_;
  ShowMessageFunction showMessage_;
  RunDirectoryFunction runDirectory_;
};

// The three hooks that connect a shown window to the layers below, set for as long as it lives:
// the handlers talk to the window through desk (SetDesk), the request routine runs pump between
// its reads (SetEventPump), and display shows every network wait (SetActivityDisplay). Its end
// takes all three away again.
class ScopedWindowHooks {
 public:
  ScopedWindowHooks(Desk& desk, EventPump pump, ActivityDisplay& display);
  ~ScopedWindowHooks();
  ScopedWindowHooks(const ScopedWindowHooks&) = delete;
  ScopedWindowHooks& operator=(const ScopedWindowHooks&) = delete;
};

}  // namespace pagewick
