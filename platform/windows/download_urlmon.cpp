// The download of the internet layer on the system's own urlmon: URLDownloadToFileA, looked up
// by name on its first use and kept for the run, into a temporary file beside the target,
// ".pagewick-<process>-<n>.part", which is moved over the target only when the answer had a 2xx
// status and its whole announced body, and was not empty. A small status callback tells the
// status and the announced length, runs the wait hook as data arrives (whose cancel aborts the
// download) and keeps the low-speed limit. Any failure removes the temporary file and leaves an
// existing target as it was; a download first removes the temporaries of ended processes.
#include <urlmon.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/inet.h"
#include "platform/wait_hook.h"
#include "platform/windows/system_function.h"

namespace pagewick::platform {
namespace {

using UrlDownloadToFileFn = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD,
                                             LPBINDSTATUSCALLBACK);
using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> testLowSpeedWindow{0};

int64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Tells the answer's status and announced length, runs the wait hook as the data comes and
// aborts the download when the hook cancels it or when less than the low-speed limit arrived in
// a window; changes nothing else of the download.
class StatusWatch : public IBindStatusCallback, public IHttpNegotiate {
 public:
  DWORD status = 0;
  long long announced = -1;
  bool cancelled = false;
  bool tooSlow = false;
  uint32_t lowSpeedWindowMs = kDownloadLowSpeedWindowMs;
  // The body came with a content coding (urlmon asks for gzip and deflate and saves them
  // decoded), so the announced length is not the saved file's.
  bool encoded = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBindStatusCallback)) {
      *out = static_cast<IBindStatusCallback*>(this);
    } else if (IsEqualIID(iid, IID_IHttpNegotiate)) {
      *out = static_cast<IHttpNegotiate*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the caller's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG most, ULONG, LPCWSTR) override {
    const auto now = Clock::now();
    if (MillisecondsBetween(windowStart_, now) >= static_cast<int64_t>(lowSpeedWindowMs)) {
      tooSlow = progress - windowStartBytes_ < kDownloadLowSpeedBytes;
      windowStart_ = now;
      windowStartBytes_ = progress;
      if (tooSlow) return E_ABORT;
    }
    const int64_t total = most != 0 ? static_cast<int64_t>(most) : announced;
    if (!GoOnWaiting(progress, total)) {
      cancelled = true;
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                 LPWSTR* additional) override {
    *additional = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnResponse(DWORD code, LPCWSTR headers, LPCWSTR,
                                       LPWSTR* additional) override {
    *additional = nullptr;
    status = code;
    const std::optional<std::wstring> length = HeaderValue(headers, L"content-length");
    announced = length ? std::wcstoll(length->c_str(), nullptr, 10) : -1;
    const std::optional<std::wstring> coding = HeaderValue(headers, L"content-encoding");
    encoded = coding && !coding->empty() && *coding != L"identity";
    return S_OK;
  }

 private:
  // The value of the first header line named name (lower case), lower-cased and trimmed.
  static std::optional<std::wstring> HeaderValue(LPCWSTR headers, const std::wstring& name) {
    if (headers == nullptr) return std::nullopt;
    std::wstring lower = L"\n" + std::wstring(headers);
    for (wchar_t& c : lower) c = AsciiLower(c);
    const size_t at = lower.find(L"\n" + name + L":");
    if (at == std::wstring::npos) return std::nullopt;
    const size_t start = lower.find_first_not_of(L" \t", at + name.size() + 2);
    if (start == std::wstring::npos) return std::wstring();
    const size_t end = lower.find_first_of(L"\r\n", start);
    std::wstring value = lower.substr(start, end == std::wstring::npos ? end : end - start);
    while (!value.empty() && (value.back() == L' ' || value.back() == L'\t')) value.pop_back();
    return value;
  }

  Clock::time_point windowStart_ = Clock::now();
  ULONG windowStartBytes_ = 0;
};

// Writes what the system still holds of a file to the disk.
bool FlushToDisk(const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != FALSE;
  CloseHandle(file);
  return flushed;
}

// The ANSI (code page 0) form of a UTF-8 path; nothing when a character has no ANSI form (the
// ANSI form does not read back as the same characters).
std::optional<std::string> AnsiPath(const std::string& utf8) {
  if (utf8.empty()) return std::string();
  const std::u16string wide = ToUtf16(kUtf8CodePage, utf8);
  if (wide.empty()) return std::nullopt;
  std::string ansi = FromUtf16(kAnsiCodePage, wide);
  if (ansi.empty() || ToUtf16(kAnsiCodePage, ansi) != wide) return std::nullopt;
  return ansi;
}

constexpr char kTemporaryPrefix[] = ".pagewick-";
constexpr char kTemporarySuffix[] = ".part";

// The process a temporary's name ".pagewick-<pid>-<n>.part" names; 0 for any other name.
DWORD OwnerOfTemporary(const std::string& name) {
  const std::string prefix = kTemporaryPrefix, suffix = kTemporarySuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 10 || dash + 1 == middle.size()) return 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  }
  return static_cast<DWORD>(std::strtoul(middle.c_str(), nullptr, 10));
}

bool ProcessRuns(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Removes from folder (ending in a separator) the temporaries of downloads whose process has
// ended (killed mid-download); those of running processes, this one included, stay.
void RemoveStaleTemporaries(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  const std::string pattern = folder + kTemporaryPrefix + "*" + kTemporarySuffix;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD owner = OwnerOfTemporary(found.cFileName);
    if (owner == 0 || owner == GetCurrentProcessId() || ProcessRuns(owner)) continue;
    DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// A new empty file ".pagewick-<pid>-<n>.part" in folder; its path, or nothing.
std::optional<std::string> NewTemporary(const std::string& folder) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder + kTemporaryPrefix + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(counter++) + kTemporarySuffix;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::nullopt;
}

// The one step from a whole body to a saved file, durably: the temporary's bytes reach the disk,
// then it replaces the target in one move that returns only once it is on the disk too. So the
// target is either the old file or the whole new one, even after a crash or a power cut.
bool PutInPlace(const std::string& temporary, const std::string& target) {
  return FlushToDisk(temporary.c_str()) &&
         MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int32_t DownloadAndReplaceFile(std::string_view address, const std::string& filePath,
                               std::string_view /*userAgent: urlmon sends the system's own*/) {
  static const auto download = SystemFunction<UrlDownloadToFileFn>("urlmon", "URLDownloadToFileA");
  static const bool comReady = SUCCEEDED(CoInitialize(nullptr));
  (void)comReady;

  const std::optional<UrlParts> parts = CrackUrl(address);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    return kDownloadInvalidAddress;
  }
  const std::optional<std::string> target = AnsiPath(filePath);
  if (!target || target->empty()) return kDownloadCannotSave;
  // The temporary file lies beside the target, so the move is a rename on one volume.
  const size_t cut = target->find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? ".\\" : target->substr(0, cut + 1);
  RemoveStaleTemporaries(folder);
  const std::optional<std::string> temporary = NewTemporary(folder);
  if (!temporary) return kDownloadCannotSave;

  const std::string url(address);
  StatusWatch watch;
  if (testLowSpeedWindow.load() != 0) watch.lowSpeedWindowMs = testLowSpeedWindow.load();
  HRESULT result = download(nullptr, url.c_str(), temporary->c_str(), 0, &watch);
  if (watch.cancelled) result = kDownloadCancelled;
  if (watch.tooSlow) result = kDownloadBroken;
  if (SUCCEEDED(result) && (watch.status < 200 || watch.status > 299)) result = kDownloadHttpError;
  const long long size = SUCCEEDED(result) ? FileSize(*temporary) : -1;
  // A coded body is saved decoded, so the announced length (the coded one) is not the file's.
  if (SUCCEEDED(result) &&
      (size <= 0 || (!watch.encoded && watch.announced >= 0 && size != watch.announced))) {
    result = kDownloadBroken;  // nothing came, or the answer ended before its announced length
  }
  if (SUCCEEDED(result) && !PutInPlace(*temporary, *target)) result = kDownloadCannotSave;
  if (result != S_OK) {
    DeleteFileA(temporary->c_str());
    return result == S_FALSE ? kDownloadBroken : static_cast<int32_t>(result);
  }
  return kDownloadSaved;
}

void SetLowSpeedWindowForTesting(uint32_t milliseconds) { testLowSpeedWindow = milliseconds; }

}  // namespace pagewick::platform
