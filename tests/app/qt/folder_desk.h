// The window's own desk, saving into a folder of the test's instead of the run directory.
#pragma once

#include <filesystem>
#include <utility>

#include "app/qt/main_window.h"
#include "app/qt/prompts.h"
#include "app/qt/run_directory.h"
#include "shell/window_desk.h"
#include "text/gbk.h"

namespace pagewick {

class FolderDesk : public WindowDesk {
 public:
  FolderDesk(const MainWindow& window, std::filesystem::path folder)
      : WindowDesk(window, &pagewick::ShowMessage, &pagewick::RunDirectory),
        folder_(std::move(folder)) {}
  Text RunDirectory() override { return TextFromUtf8(folder_.string()); }

 private:
  std::filesystem::path folder_;
};

}  // namespace pagewick
