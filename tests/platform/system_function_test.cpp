// System functions looked up by name: a found one works, a missing one ends the program with
// an error box naming the library and the function, and exit code -1, and a library of the same
// name beside the program is never the one loaded. The test program starts copies of itself
// that do one of these things (the roles below) and end.
#include "platform/windows/system_function.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/platform/planted_library.h"

namespace pagewick::platform {
namespace {

bool Asked(const char* role) { return std::strstr(GetCommandLineA(), role) != nullptr; }

// In a copy, before any test runs.
const bool kRoleDone = [] {
  if (Asked("--look-up-missing")) LookUpSystemFunction("kernel32", "NoSuchFunctionAnywhere");
  // The loads of urlmon that a urlmon.dll planted beside the copy might catch; each ends the
  // copy with exit code 0 once a urlmon is loaded.
  if (Asked("--old-system")) ActAsSystemWithoutDefaultDllDirectoriesForTesting();
  if (Asked("--restrict")) LoadLibrariesOnlyFromSystemFolder();
  if (Asked("--look-up-urlmon")) {
    LookUpSystemFunction("urlmon", "URLDownloadToFileA");
    ExitProcess(0);
  }
  if (Asked("--load-urlmon")) ExitProcess(LoadLibraryA("urlmon") != nullptr ? 0 : 1);
  return true;
}();

TEST(SystemFunction, FoundFunctionsAreTheSystemsOwn) {
  using GetAcpFn = UINT(WINAPI*)();
  const auto getAcp = SystemFunction<GetAcpFn>("kernel32", "GetACP");
  EXPECT_EQ(getAcp(), GetACP());
  EXPECT_EQ(getAcp(), 936u);  // the tests run with the Chinese ANSI code page
}

TEST(SystemFunction, MissingFunctionShowsAnErrorBoxAndEndsWithMinusOne) {
  ASSERT_TRUE(kRoleDone);
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --look-up-missing";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  HWND box = nullptr;
  for (int i = 0; i < 500 && box == nullptr; ++i) {
    box = FindWindowW(L"#32770", L"Pagewick");
    if (box == nullptr) Sleep(20);
  }
  ASSERT_NE(box, nullptr);
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);
  const std::wstring said(text);
  EXPECT_NE(said.find(L"NoSuchFunctionAnywhere"), std::wstring::npos);
  EXPECT_NE(said.find(L"kernel32"), std::wstring::npos);
  // An icon beside the text (the box's icon control shows one), and an OK button alone.
  HWND icon = GetDlgItem(box, 0x0440);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
  EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDYES), nullptr);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0xFFFFFFFFu);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Runs the copy with the arguments; its exit code, or -1 when it did not end in time.
long RunCopy(const std::wstring& copy, const std::wstring& arguments) {
  std::wstring command = L"\"" + copy + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(exitCode);
}

// A urlmon.dll of our own lies beside a copy of the test program. A plain LoadLibraryA takes
// it: the plant works. The look-up by name never does, nor does a plain load once the search is
// restricted (as the loads that system libraries make in turn), nor the look-up on a system
// without SetDefaultDllDirectories, which loads by the system folder's full path.
TEST(SystemFunction, ALibraryBesideTheProgramIsNeverLoaded) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"pagewick-planted-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring copy = folder + L"\\platform_copy.exe";
  ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
  {
    const testing::PlantedLibrary planted(folder, L"platform_copy.exe");
    ASSERT_TRUE(planted.copied());
    const struct {
      const wchar_t* arguments;
      bool plantedLoaded;
    } cases[] = {
        {L"--load-urlmon", true},
        {L"--restrict --look-up-urlmon", false},
        {L"--look-up-urlmon", false},
        {L"--restrict --load-urlmon", false},
        {L"--old-system --look-up-urlmon", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.arguments);
      planted.Forget();
      EXPECT_EQ(RunCopy(copy, c.arguments), 0);
      EXPECT_EQ(planted.Loaded(), c.plantedLoaded);
    }
  }
  for (int i = 0; i < 50 && !DeleteFileW(copy.c_str()); ++i) Sleep(20);  // the copy may linger
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace pagewick::platform
