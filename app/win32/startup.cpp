#include "app/win32/startup.h"

#include "app/win32/main_window.h"
#include "app/win32/message_loop.h"
#include "app/win32/progress_window.h"
#include "app/win32/prompts.h"
#include "app/win32/run_directory.h"
#include "platform/windows/system_function.h"
#include "shell/window_desk.h"
#include "sites/handlers.h"
#include "text/gbk.h"

namespace pagewick::win32 {

int RunPagewick(HINSTANCE instance, int showCommand) {
  platform::LoadLibrariesOnlyFromSystemFolder();  // the run directory is where readers download
  if (!FixRunDirectory()) {
    // The folder's name has a character that code page 936 lacks: every save would fail.
    ShowMessage("找不到保存小说的文件夹：程序所在的文件夹无法使用。"_gbk, MB_ICONERROR,
                std::nullopt);
    return 1;
  }
  StartupRoutine();
  MainWindow window;
  if (!window.Create(instance, showCommand)) {
    ShowMessage("无法创建程序窗口。"_gbk, MB_ICONERROR, std::nullopt);
    return 1;
  }
  SetDialogWindow(window.handle());
  {
    WindowDesk desk(window, &ShowMessage, &RunDirectory);
    ProgressDisplay progress(window.handle());  // every network wait: painting, progress, cancel
    // The request routine lets window events run between its reads.
    ScopedWindowHooks hooks(desk, &ProcessEvents, progress);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DeliverMessage(message);
  }
  SetDialogWindow(nullptr);
  ExitHook();
  return 0;
}

}  // namespace pagewick::win32
