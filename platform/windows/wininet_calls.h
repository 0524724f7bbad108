// The WinINet functions of the internet layer's Windows half, each looked up by name in
// "wininet.dll" on its first use and kept for the run, shared by the page requests
// (inet_wininet.cpp) and the download (download_urlmon.cpp).
#pragma once

#include <windows.h>
#include <wininet.h>

#include "platform/windows/system_function.h"

namespace pagewick::platform {

// The library every lookup below names; the system-folder-only loading is left to SystemFunction.
inline constexpr char kWinInet[] = "wininet.dll";

// Casts the untyped lookup to the pointer type asked for, with no check: the type must match the
// export's real signature, or calls through it go wrong.
template <typename Function>
inline Function WinInet(const char* name) {
  return SystemFunction<Function>(kWinInet, name);
}

// Each use defines a nameCall() whose function-local static does the lookup on the first call
// only; C++ makes that first initialization run once even when threads race. #name turns the token
// into the export's name, so it must be spelled exactly as exported. For example,
// PAGEWICK_WININET(InternetReadFile, InternetReadFileFn) yields InternetReadFileCall(), which
// looks up "InternetReadFile".
#define PAGEWICK_WININET(name, type)                   \
  inline type name##Call() {                           \
    static const type function = WinInet<type>(#name); \
    return function;                                   \
  }

using InternetOpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetConnectFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR,
                                             DWORD, DWORD, DWORD_PTR);
using HttpOpenRequestFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*,
                                             DWORD, DWORD_PTR);
using InternetSetOptionFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);
using HttpSendRequestFn = BOOL(WINAPI*)(HINTERNET, LPCSTR, DWORD, LPVOID, DWORD);
using InternetReadFileFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);
using HttpQueryInfoFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using InternetCanonicalizeUrlFn = BOOL(WINAPI*)(LPCSTR, LPSTR, LPDWORD, DWORD);
using InternetCrackUrlFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPURL_COMPONENTSA);
using HttpAddRequestHeadersFn = BOOL(WINAPI*)(HINTERNET, LPCSTR, DWORD, DWORD);
using InternetSetStatusCallbackFn = INTERNET_STATUS_CALLBACK(WINAPI*)(HINTERNET,
                                                                      INTERNET_STATUS_CALLBACK);

// The A exports take char strings; InternetReadFile and InternetCloseHandle carry no A suffix. A
// new function needs a Fn type above and a line here. The macro is undefined after the list, so it
// does not reach the files that include this one.
PAGEWICK_WININET(InternetOpenA, InternetOpenFn)
PAGEWICK_WININET(InternetConnectA, InternetConnectFn)
PAGEWICK_WININET(HttpOpenRequestA, HttpOpenRequestFn)
PAGEWICK_WININET(InternetSetOptionA, InternetSetOptionFn)
PAGEWICK_WININET(HttpSendRequestA, HttpSendRequestFn)
PAGEWICK_WININET(InternetReadFile, InternetReadFileFn)
PAGEWICK_WININET(HttpQueryInfoA, HttpQueryInfoFn)
PAGEWICK_WININET(InternetCloseHandle, InternetCloseHandleFn)
PAGEWICK_WININET(InternetCanonicalizeUrlA, InternetCanonicalizeUrlFn)
PAGEWICK_WININET(InternetCrackUrlA, InternetCrackUrlFn)
PAGEWICK_WININET(InternetSetStatusCallbackA, InternetSetStatusCallbackFn)
PAGEWICK_WININET(HttpAddRequestHeadersA, HttpAddRequestHeadersFn)

#undef PAGEWICK_WININET

}  // namespace pagewick::platform
