#include "platform/windows/system_function.h"

#include <windows.h>

#include <string>

namespace pagewick::platform {
namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

bool actAsOldSystem = false;

// Found by name in kernel32: older systems lack it, and then LoadLibraryExA knows none of the
// LOAD_LIBRARY_SEARCH_ flags either.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesCall() {
  if (actAsOldSystem) return nullptr;
  static const auto function = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "SetDefaultDllDirectories")));
  return function;
}

HMODULE LoadFromSystemFolder(const char* library) {
  if (SetDefaultDllDirectoriesCall() != nullptr) {
    return LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  char folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::string path = std::string(folder, length) + "\\" + library;
  // With a full path, what the library loads in turn is searched for from its own folder first.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + lstrlenA(ascii)); }

[[noreturn]] void LookupFailed(const char* library, const char* function) {
  // Wide texts: the code page conversions may be the very functions that are missing.
  const std::wstring message =
      L"找不到系统函数 " + Widen(function) + L"（" + Widen(library) + L"），程序无法继续运行。";
  MessageBoxW(nullptr, message.c_str(), L"Pagewick", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ExitProcess(static_cast<UINT>(-1));
}

}  // namespace

void LoadLibrariesOnlyFromSystemFolder() {
  if (const auto setDefault = SetDefaultDllDirectoriesCall())
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void ActAsSystemWithoutDefaultDllDirectoriesForTesting() { actAsOldSystem = true; }

void* LookUpSystemFunction(const char* library, const char* function) {
  HMODULE module = LoadFromSystemFolder(library);
  if (module == nullptr) LookupFailed(library, function);
  FARPROC found = GetProcAddress(module, function);
  if (found == nullptr) LookupFailed(library, function);
  return reinterpret_cast<void*>(found);
}

}  // namespace pagewick::platform
