// A stray library of our own, built as urlmon.dll: when the loader takes it, it writes the
// marker file PAGEWICK_PLANTED_MARKER beside itself. The tests put it beside a program that looks
// up urlmon by name; the file must never appear.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH + 32] = {};
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  char* cut = path + length;
  while (cut > path && cut[-1] != '\\' && cut[-1] != '/') --cut;
  lstrcpyA(cut, PAGEWICK_PLANTED_MARKER);
  HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}
