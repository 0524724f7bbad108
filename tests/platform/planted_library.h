// A stray urlmon.dll planted beside a program, for the tests that the program never loads it.
//
//   PlantedLibrary planted(folder, L"pagewick_e2e_app.exe");   // copies it in, prefers it
//   ... run folder\pagewick_e2e_app.exe ...
//   EXPECT_FALSE(planted.Loaded());
//
// The library (PAGEWICK_PLANTED_LIBRARY, built from planted_library.cpp) writes its marker
// file (PAGEWICK_PLANTED_MARKER) beside itself when it is loaded. Windows always takes a library
// that its search finds in the program's folder; Wine prefers its own urlmon unless told
// otherwise, so the plant also tells Wine to prefer a found one for that program (urlmon=n,b,
// as the program's own DllOverrides in Wine's AppDefaults key). Undone when the plant goes.
#pragma once

#include <windows.h>

#include <string>

namespace pagewick::testing {

class PlantedLibrary {
 public:
  PlantedLibrary(const std::wstring& folder, const std::wstring& programName)
      : library_(folder + L"\\urlmon.dll"),
        marker_(folder + L"\\" + Ascii(PAGEWICK_PLANTED_MARKER)),
        overrides_(L"Software\\Wine\\AppDefaults\\" + programName) {
    copied_ = CopyFileW(Ascii(PAGEWICK_PLANTED_LIBRARY).c_str(), library_.c_str(), FALSE) != 0;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (overrides_ + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      static const wchar_t kNativeFirst[] = L"native,builtin";
      RegSetValueExW(key, L"urlmon", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst),
                     sizeof kNativeFirst);
      RegCloseKey(key);
    }
    Forget();
  }
  ~PlantedLibrary() {
    RegDeleteKeyW(HKEY_CURRENT_USER, (overrides_ + L"\\DllOverrides").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, overrides_.c_str());
    Forget();
    DeleteFileW(library_.c_str());
  }
  PlantedLibrary(const PlantedLibrary&) = delete;
  PlantedLibrary& operator=(const PlantedLibrary&) = delete;

  bool copied() const { return copied_; }
  // Whether the library was loaded since the plant or the last Forget.
  bool Loaded() const { return GetFileAttributesW(marker_.c_str()) != INVALID_FILE_ATTRIBUTES; }
  void Forget() const { DeleteFileW(marker_.c_str()); }

 private:
  static std::wstring Ascii(const char* text) { return std::wstring(text, text + lstrlenA(text)); }

  std::wstring library_;
  std::wstring marker_;
  std::wstring overrides_;
  bool copied_ = false;
};

}  // namespace pagewick::testing
