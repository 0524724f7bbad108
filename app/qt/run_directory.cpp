/*
 * ChooseRunDirectory tries the program's folder, then the download folder, then the home folder,
 * and stops at the first that usable passes. FixRunDirectory feeds it the real program path,
 * IsUsableRunDirectory and the Qt folder lookups. It keeps the result in a file-level string and
 * changes into that folder. RunDirectory reads the string back as GBK.
 */
#include "app/qt/run_directory.h"

#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "text/gbk.h"

namespace pagewick {
namespace {

// This is empty both before FixRunDirectory runs and when the root folder was chosen.
std::string fixedRunDirectory;

// "/home/li/" becomes "/home/li". "///" is cut down to "/", which becomes "".
std::string WithoutTrailingSeparators(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == "/") return std::string();
  return std::string(folder);
}

// An empty result when /proc/self/exe cannot be read means the program's folder is no candidate.
std::string ProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string DownloadFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Creating the download folder lets a missing one still pass the write check.
  if (!folder.isEmpty()) QDir().mkpath(folder);
  return folder.toStdString();
}

std::string HomeFolder() { return QDir::homePath().toStdString(); }

}  // namespace

std::string FolderOf(std::string_view programPath) {
  const size_t slash = programPath.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(programPath.substr(0, slash));
}

std::optional<std::string> ChooseRunDirectory(std::string_view programPath,
                                              const std::function<bool(const std::string&)>& usable,
                                              const std::function<std::string()>& downloadFolder,
                                              const std::function<std::string()>& homeFolder) {
  auto passes = [&](const std::string& folder) {
    // An empty folder stands for the root, so usable is asked about "/".
    return usable(folder.empty() ? std::string("/") : folder);
  };
  if (!programPath.empty()) {
    const std::string folder = FolderOf(programPath);
    if (passes(folder)) return folder;
  }
  for (const auto* fallback : {&downloadFolder, &homeFolder}) {
    const std::string named = (*fallback)();
    if (named.empty()) continue;
    const std::string folder = WithoutTrailingSeparators(named);
    if (passes(folder)) return folder;
  }
  return std::nullopt;
}

bool IsUsableRunDirectory(const std::string& folder) {
  if (access(folder.c_str(), W_OK) != 0) return false;
  // The name must come back byte for byte after UTF-8 to GBK to UTF-8.
  return TextToUtf8(TextFromUtf8(folder)) == folder;
}

bool FixRunDirectory() {
  const std::optional<std::string> chosen =
      ChooseRunDirectory(ProgramPath(), IsUsableRunDirectory, DownloadFolder, HomeFolder);
  if (!chosen) return false;
  fixedRunDirectory = *chosen;
  // The root is stored as "", so it is mapped back to "/" for chdir.
  return chdir(fixedRunDirectory.empty() ? "/" : fixedRunDirectory.c_str()) == 0;
}

Text RunDirectory() { return TextFromUtf8(fixedRunDirectory); }

}  // namespace pagewick
