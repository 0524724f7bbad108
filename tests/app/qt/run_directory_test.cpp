/*
 * Tests how the program picks the folder it runs in. ChooseRunDirectory is handed the program's
 * path, a usability check and lookups for the download and home folders. It asks the check about
 * the program's folder, then the download folder, then the home folder, and returns the first that
 * passes. IsUsableRunDirectory is then tried on real folders. Finally the start-up probe is copied
 * into a chosen folder and run as a child process, with HOME and the desktop settings pointed at
 * test folders, and its reported run directory, output and exit code are checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/run_directory.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

TEST(RunDirectory, TheFirstUsableOfTheProgramsTheDownloadAndTheHomeFolder) {
  struct Case {
    const char* program;
    std::vector<std::string> usable;
    const char* downloads;
    const char* home;
    std::optional<std::string> chosen;
    // If the check passes early, the folders after it are never asked about.
    std::vector<std::string> asked;  // the folders usable() was asked about, in order
  };
  // Trailing slashes are dropped before asking, so "/home/li/下载//" is asked as "/home/li/下载". An
  // empty path is skipped and not asked. A usable "/" is returned as the empty string, as in
  // "/pagewick", whose folder is "/" and whose result is "".
  const Case cases[] = {
      {"/opt/pagewick/pagewick", {"/opt/pagewick"}, "/d", "/h", "/opt/pagewick", {"/opt/pagewick"}},
      {"/home/li/小说淺乗/pagewick",
       {"/home/li/小说淺乗"},
       "/d",
       "/h",
       "/home/li/小说淺乗",
       {"/home/li/小说淺乗"}},
      {"/pagewick", {"/"}, "/d", "/h", "", {"/"}},
      {"/usr/bin/pagewick",
       {"/home/li/下载"},
       "/home/li/下载//",
       "/h",
       "/home/li/下载",
       {"/usr/bin", "/home/li/下载"}},
      {"/usr/bin/pagewick", {"/"}, "/", "/h", "", {"/usr/bin", "/"}},
      // The download folder fails too: the home folder.
      {"/usr/bin/pagewick",
       {"/home/søren"},
       "/home/søren/Downloads",
       "/home/søren/",
       "/home/søren",
       {"/usr/bin", "/home/søren/Downloads", "/home/søren"}},
      {"/usr/bin/pagewick", {"/h"}, "", "/h", "/h", {"/usr/bin", "/h"}},
      {"", {"/d"}, "/d", "/h", "/d", {"/d"}},
      // None passes: no run directory.
      {"/usr/bin/pagewick", {}, "/d", "/h", std::nullopt, {"/usr/bin", "/d", "/h"}},
      {"", {}, "", "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.downloads << " " << c.home);
    std::vector<std::string> asked;
    // The lambdas stand in for the real check and lookups, so each case controls what passes and
    // can record the order of the questions.
    const std::optional<std::string> chosen = ChooseRunDirectory(
        c.program,
        [&](const std::string& folder) {
          asked.push_back(folder);
          return std::find(c.usable.begin(), c.usable.end(), folder) != c.usable.end();
        },
        [&] { return std::string(c.downloads); }, [&] { return std::string(c.home); });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(asked, c.asked);
  }
}

// The emoji has no GBK form, so that folder fails even though it exists. A missing folder fails
// too.
TEST(RunDirectory, UsableOnlyWhenItExistsAndItsNameCanBeToldInGbk) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString chinese = temp.filePath(QStringLiteral("小说淺乗"));
  const QString emoji = temp.filePath(QStringLiteral("书😀"));
  ASSERT_TRUE(QDir().mkpath(chinese));
  ASSERT_TRUE(QDir().mkpath(emoji));
  EXPECT_TRUE(IsUsableRunDirectory(chinese.toStdString()));
  EXPECT_FALSE(IsUsableRunDirectory(emoji.toStdString()));
  EXPECT_FALSE(IsUsableRunDirectory(temp.filePath(QStringLiteral("missing")).toStdString()));
}

// The program's start-up (pagewick-startup-probe), copied into a folder, run until its window is
// shown; it reports its run directory and ends normally.
struct ProgramRun {
  int exitCode = -1;
  QString runDirectory;
  QString output;
  QString errors;
};

ProgramRun RunProgramIn(const QString& folder, const QString& home,
                        const QString& platform = QStringLiteral("offscreen")) {
  ProgramRun result;
  // The probe is copied as "pagewick" into folder, which makes folder the program's own folder.
  const QString program = QDir(folder).filePath(QStringLiteral("pagewick"));
  QFile::remove(program);
  // If the copy fails, exitCode stays -1 and runDirectory stays empty.
  if (!QFile::copy(QStringLiteral(PAGEWICK_STARTUP_PROBE), program)) return result;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  environment.insert(QStringLiteral("HOME"), home);
  // Pointing the settings folder into home makes the program read its download folder from the
  // user-dirs.dirs that SetDownloadFolder writes there.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(".config"));
  process.setProcessEnvironment(environment);
  // The working directory is the temp root rather than folder, so a run directory equal to folder
  // can only come from the program's path.
  process.setWorkingDirectory(QDir::tempPath());
  process.start(program, {});
  // After 60 s the process is killed, and the result keeps exitCode -1.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(5000);
    return result;
  }
  // A crash is reported as -2, so it cannot be mistaken for an exit code.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  result.output = QString::fromUtf8(process.readAllStandardOutput());
  result.errors = QString::fromUtf8(process.readAllStandardError());
  for (const QString& line : result.output.split('\n')) {
    // 14 is the length of "run_directory=", so mid(14) keeps only the path.
    if (line.startsWith(QStringLiteral("run_directory="))) result.runDirectory = line.mid(14);
  }
  return result;
}

// Writes the reader's download folder into the home's settings, as the desktop does.
void SetDownloadFolder(const QString& home, const QString& name) {
  QDir().mkpath(QDir(home).filePath(QStringLiteral(".config")));
  QFile settings(QDir(home).filePath(QStringLiteral(".config/user-dirs.dirs")));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  // The path is written relative to $HOME, so the program must expand it against the HOME given to
  // the child.
  settings.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/%1\"\n").arg(name).toUtf8());
}

TEST(RunDirectory, TheRealProgramFromAChineseFolderAndFromAnUnusableOne) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString unusable = temp.filePath(QStringLiteral("书😀"));
  ASSERT_TRUE(QDir().mkpath(unusable));
  struct Case {
    const char* name;
    QString folder;
    QString home;
    QString downloads;  // the download folder's name in the home, or empty for the default
    QString expected;
  };
  const QString home = temp.filePath(QStringLiteral("home"));
  const QString otherHome = temp.filePath(QStringLiteral("home2"));
  const Case cases[] = {
      // 淺 and 乗 end in the byte 0x5C in GBK, the byte of a backslash.
      {"the program's folder", temp.filePath(QStringLiteral("小说淺乗书库")), home, QString(),
       temp.filePath(QStringLiteral("小说淺乗书库"))},
      {"the download folder", unusable, home, QString(),
       QDir(home).filePath(QStringLiteral("Downloads"))},
      {"the home folder", unusable, otherHome, QStringLiteral("下载😀"), otherHome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unusable folder is shared by two cases, and mkpath succeeds on a folder that already
    // exists.
    ASSERT_TRUE(QDir().mkpath(c.folder));
    ASSERT_TRUE(QDir().mkpath(c.home));
    if (!c.downloads.isEmpty()) SetDownloadFolder(c.home, c.downloads);
    const ProgramRun run = RunProgramIn(c.folder, c.home);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.runDirectory, c.expected) << run.output.toStdString();
    EXPECT_TRUE(QFileInfo(c.expected).isDir());
  }
}

// The home's name has a character that GBK lacks, so neither it nor the download folder in it
// can be named: no folder is usable, the reader is told in a box and the program fails.
TEST(RunDirectory, NoUsableFolderIsToldInABoxAndFails) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString unusable = temp.filePath(QStringLiteral("书😀"));
  const QString home = temp.filePath(QStringLiteral("søren"));
  ASSERT_TRUE(QDir().mkpath(unusable));
  ASSERT_TRUE(QDir().mkpath(home));
  const ProgramRun run = RunProgramIn(unusable, home);
  // Exit code 1 is expected, and the message line in the output shows the box was shown.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.contains(QStringLiteral("message=找不到保存小说的文件夹")))
      << run.output.toStdString();
  EXPECT_TRUE(run.errors.contains(QStringLiteral("no folder to save books in")))
      << run.errors.toStdString();
  EXPECT_TRUE(run.runDirectory.isEmpty()) << "the window never opened";
}

TEST(RunDirectory, AProgramWithoutAWindowSaysSoAndFails) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  // An unknown platform name means no window can be made. The program must fail with 1 before it
  // reports any shown_ns line.
  const ProgramRun run = RunProgramIn(temp.path(), temp.path(), QStringLiteral("no-such-platform"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("the window cannot be created")))
      << run.errors.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("shown_ns")));
}

}  // namespace
}  // namespace pagewick
