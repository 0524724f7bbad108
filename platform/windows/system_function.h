// System functions looked up by name on their first use and kept for the run.
//
//   using ReadFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);
//   static const auto read = SystemFunction<ReadFn>("wininet.dll", "InternetReadFile");
//
// The library is loaded from the system folder only (never from the program's folder, where a
// stray urlmon.dll may lie beside the program) and never unloaded; the function is found with
// GetProcAddress. When either cannot be found, the call does not return: an error box with the
// error icon names the library and the function, and the program ends with exit code -1.
#pragma once

namespace pagewick::platform {

// The untyped lookup behind SystemFunction.
void* LookUpSystemFunction(const char* library, const char* function);

// Makes every later library load of the process search the system folder only, the loads that
// the system's own libraries make in turn included (SetDefaultDllDirectories). Call it first
// thing at start-up. Systems that lack the call (before Windows 8, without its update) keep
// their search order; the look-up by name still loads by the system folder's full path there.
void LoadLibrariesOnlyFromSystemFolder();

// From here on, acts as a system without SetDefaultDllDirectories does: the look-up by name
// loads by the full path in the system folder.
void ActAsSystemWithoutDefaultDllDirectoriesForTesting();

template <typename Function>
Function SystemFunction(const char* library, const char* function) {
  return reinterpret_cast<Function>(LookUpSystemFunction(library, function));
}

}  // namespace pagewick::platform
