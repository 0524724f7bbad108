// The WinINet functions of the internet layer's Windows half, each looked up by name in
// "wininet.dll" on its first use and kept for the run, shared by the page requests
// (inet_wininet.cpp) and the download (download_urlmon.cpp), with the Basic credentials both
// send.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows/system_function.h"

namespace pagewick::platform {

inline constexpr char kWinInet[] = "wininet.dll";

template <typename Function>
inline Function WinInet(const char* name) {
  return SystemFunction<Function>(kWinInet, name);
}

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

inline std::string Base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t left = bytes.size() - at;
    uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[at + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

// The value of a Basic Authorization line for user and password: "Basic <user:password in base
// 64>". Both Windows halves send it themselves rather than give the credentials to WinINet,
// which would keep them for the whole process and send them to every port of the host.
inline std::string BasicCredentials(std::string_view user, std::string_view password) {
  return "Basic " + Base64(std::string(user) + ":" + std::string(password));
}

}  // namespace pagewick::platform
