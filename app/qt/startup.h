// Start-up and end of the program.
//
// RunPagewick, in this order: fixes the run directory and makes it current; registers
// ExitHook (sites/handlers.h); runs StartupRoutine; creates MainWindow and shows it; runs the event
// loop until the window has been closed and no handler is running any more; then ExitHook runs once
// and the program ends with 0. When the window cannot be created, it says so on the error output
// and returns 1, and ExitHook does not run.
// When no folder can hold the books, a box says so and the result is 1, and ExitHook does not
// run either.
#pragma once

class QApplication;
class QMessageBox;

namespace pagewick {

class MainWindow;

// What a test program may watch of the start (the program itself watches nothing): the window
// once it is shown, before the event loop runs, and the box shown instead of the window when
// there is no run directory, once it waits for its answer. Each may close what it is given.
class StartupWatch {
 public:
  virtual void WindowShown(MainWindow& window) = 0;
  virtual void MessageShown(QMessageBox& box) = 0;

 protected:
  ~StartupWatch() = default;
};

int RunPagewick(int argc, char** argv, StartupWatch* watch = nullptr);

// Application-wide settings the window relies on: names, Qt's translations for the system
// locale, and no automatic quit when the last window closes (the window decides when to end,
// after the last handler has returned).
void PrepareApplication(QApplication& application);

}  // namespace pagewick
