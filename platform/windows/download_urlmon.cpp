// The download of the internet layer on the system's own urlmon: URLDownloadToFileA, looked up
// by name on its first use and kept for the run, into a temporary file beside the target,
// ".pagewick-<process>-<n>.part", which is moved over the target only when the answer had a 2xx
// status and its whole announced body, and was not empty. Any failure removes the temporary
// file and leaves an existing target as it was. An address with credentials is downloaded
// through the layer's own WinINet request instead (DownloadWithCredentials).
//
// URLDownloadToFileA blocks the thread that calls it, and runs nothing of ours while no data
// comes, so it runs on a thread of its own. The calling thread waits for it in slices and, on a
// clock of its own, runs the wait hook and keeps the low-speed limit; a cancel or too slow a
// transfer aborts the binding (IBinding::Abort, the binding as the status callback's
// OnStartBinding gave it). A download that has not ended within a short grace after its abort
// is left to end by itself: its thread removes its temporary file then.
//
// While a download runs, a handle of ours holds its temporary open without FILE_SHARE_DELETE,
// so nothing can remove it; each download first removes every temporary of the folder that can
// be removed (those of killed runs, of whatever process), and only those.
#include <urlmon.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/inet.h"
#include "platform/inet_download.h"
#include "platform/inet_testing.h"
#include "platform/inet_wait.h"
#include "platform/temporary_names.h"
#include "platform/wait_hook.h"
#include "platform/windows/system_function.h"

namespace pagewick::platform {
namespace {

using UrlDownloadToFileFn = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD,
                                             LPBINDSTATUSCALLBACK);
using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> testLowSpeedWindow{0};

// How long a wait gives an aborted download to end before it leaves it to end by itself.
constexpr DWORD kAbortGraceMs = 500;

// The download's status callback, called on the download's own thread: tells the answer's
// status, its announced length and the bytes so far, keeps the binding so that the waiting
// thread can abort it, and changes nothing else of the download.
class StatusWatch : public IBindStatusCallback, public IHttpNegotiate {
 public:
  std::atomic<DWORD> status{0};
  std::atomic<long long> announced{-1};
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> most{0};
  // The body came with a content coding (urlmon asks for gzip and deflate and saves them
  // decoded), so the announced length is not the saved file's.
  std::atomic<bool> encoded{false};
  // The answer named a transfer coding other than chunked, which urlmon saves as it came.
  std::atomic<bool> refused{false};

  // The total to show: what urlmon expects, else the announced length (-1 when unknown).
  int64_t Total() const { return most.load() != 0 ? most.load() : announced.load(); }

  // From the waiting thread: ends the binding now, or at its start if it has none yet.
  void Abort() {
    IBinding* binding = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      abortAsked_ = true;
      binding = binding_;
      if (binding != nullptr) binding->AddRef();
    }
    if (binding != nullptr) {
      binding->Abort();
      binding->Release();
    }
  }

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
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as its download
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (abortAsked_) return E_ABORT;
    if (binding != nullptr) binding->AddRef();
    binding_ = binding;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG total, ULONG, LPCWSTR) override {
    received = progress;
    most = total;
    const std::lock_guard<std::mutex> lock(mutex_);
    return abortAsked_ ? E_ABORT : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override {
    IBinding* binding = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      binding = binding_;
      binding_ = nullptr;
    }
    if (binding != nullptr) binding->Release();
    return S_OK;
  }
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
    const std::optional<std::wstring> transfer = HeaderValue(headers, L"transfer-encoding");
    refused = transfer && *transfer != L"chunked";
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

  std::mutex mutex_;
  IBinding* binding_ = nullptr;
  bool abortAsked_ = false;
};

// One download, shared by the thread that runs it and the thread that waits for it.
struct Job {
  Job(std::string address, std::string temporaryPath, HANDLE holderHandle)
      : url(std::move(address)),
        temporary(std::move(temporaryPath)),
        holder(holderHandle),
        done(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Job() { CloseHandle(done); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Lets go of the temporary: closes the holder and removes the file.
  void RemoveTemporary() {
    ReleaseHolder();
    DeleteFileA(temporary.c_str());
  }
  void ReleaseHolder() {
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    holder = INVALID_HANDLE_VALUE;
  }

  const std::string url;
  const std::string temporary;
  HANDLE holder;  // the temporary, open without FILE_SHARE_DELETE
  StatusWatch watch;
  HANDLE done;  // set when URLDownloadToFileA has returned
  std::mutex mutex;
  HRESULT result = E_FAIL;
  bool finished = false;
  bool leftBehind = false;  // its wait has returned: the thread cleans up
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

// Removes from folder (ending in a separator) every temporary that can be removed: those of
// downloads under way, in this process or another, are held open without FILE_SHARE_DELETE
// and stay. Process ids are not looked at: a sandbox may show another instance's as unused.
void RemoveStaleTemporaries(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  const std::string pattern = folder + kTemporaryPrefix + "*" + kTemporarySuffix;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTemporaryName(found.cFileName)) continue;
    DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

struct Temporary {
  std::string path;
  HANDLE holder;
};

// A new empty file ".pagewick-<pid>-<n>.part" in folder, held open without FILE_SHARE_DELETE,
// so that nothing can remove it; nothing when none can be made. The holder has append access
// (a handle with no read, write or delete access takes no part in sharing) and shares reads
// and writes, so that urlmon may still write the file.
std::optional<Temporary> NewTemporary(const std::string& folder) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder + TemporaryName(GetCurrentProcessId(), counter++);
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return Temporary{path, file};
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

// A download whose address carries credentials goes through the layer's own WinINet request,
// which sends them only to the origin they were written for: urlmon would give them to WinINet,
// which keeps them for the whole process and every port of the host, or, sent as a line of our
// own, carry them along every redirect it follows inside WinINet. Otherwise the same rules: a
// GET with "Accept: */*" and "Accept-Encoding: gzip, deflate" decoded by WinINet, the
// preconfigured access, the low-speed limit and no deadline; the body is written through the
// temporary's holder.
int32_t DownloadWithCredentials(const UrlParts& parts, HANDLE temporary, std::string_view userAgent,
                                uint32_t lowSpeedBytes, uint32_t lowSpeedWindowMs) {
  static std::optional<InternetRoot> root;
  if (!root) root = InternetRoot::Open(userAgent, InternetAccess::kPreconfigured);
  if (!root) return kDownloadCannotConnect;
  const std::optional<InternetConnection> connection =
      InternetConnection::Open(*root, parts.host, parts.port, parts.user, parts.password);
  if (!connection) return kDownloadInvalidAddress;
  const std::string path = parts.path.substr(0, parts.path.find('#'));
  std::optional<InternetRequest> request = InternetRequest::Open(
      *connection, "GET", path.empty() ? "/" : path, "HTTP/1.1",
      kFlagReload | kFlagNoCacheWrite | (parts.scheme == "https" ? kFlagSecure : 0));
  if (!request) return kDownloadInvalidAddress;
  request->SetDeadline(0);
  request->SetLowSpeedLimit(lowSpeedBytes, lowSpeedWindowMs);
  request->SetDecoding(true);
  if (!request->Send("Accept: */*\r\nAccept-Encoding: gzip, deflate\r\n", {})) {
    return request->Cancelled() ? kDownloadCancelled : kDownloadCannotConnect;
  }
  if (request->StatusCode() < 200 || request->StatusCode() > 299) return kDownloadHttpError;
  std::vector<char> piece(64 << 10);
  int64_t saved = 0;
  for (;;) {
    const int32_t count = request->Read(piece.data(), static_cast<int32_t>(piece.size()));
    if (count == 0) break;
    if (count < 0) return request->Cancelled() ? kDownloadCancelled : kDownloadBroken;
    DWORD written = 0;
    if (!WriteFile(temporary, piece.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written != static_cast<DWORD>(count)) {
      return kDownloadCannotSave;
    }
    saved += count;
  }
  return saved > 0 ? kDownloadSaved : kDownloadBroken;
}

}  // namespace

int32_t DownloadAndReplaceFile(std::string_view address, const std::string& filePath,
                               std::string_view userAgent /*urlmon sends the system's own*/,
                               uint32_t lowSpeedBytes, uint32_t lowSpeedWindowMs) {
  if (testLowSpeedWindow.load() != 0) lowSpeedWindowMs = testLowSpeedWindow.load();
  static const auto download = SystemFunction<UrlDownloadToFileFn>("urlmon", "URLDownloadToFileA");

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
  const std::optional<Temporary> temporary = NewTemporary(folder);
  if (!temporary) return kDownloadCannotSave;

  if (!parts->user.empty()) {
    int32_t result = DownloadWithCredentials(*parts, temporary->holder, userAgent, lowSpeedBytes,
                                             lowSpeedWindowMs);
    CloseHandle(temporary->holder);  // the move needs the file free
    if (result == kDownloadSaved && !PutInPlace(temporary->path, *target)) {
      result = kDownloadCannotSave;
    }
    if (result != kDownloadSaved) DeleteFileA(temporary->path.c_str());
    return result;
  }

  const auto job = std::make_shared<Job>(std::string(address), temporary->path, temporary->holder);
  // The download's thread is in the multithreaded apartment, so that the waiting thread, which
  // joins no apartment of its own, may call the binding (IBinding::Abort) directly.
  std::thread([job] {
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const HRESULT result =
        download(nullptr, job->url.c_str(), job->temporary.c_str(), 0, &job->watch);
    if (com) CoUninitialize();
    const std::lock_guard<std::mutex> lock(job->mutex);
    job->result = result;
    job->finished = true;
    if (job->leftBehind) job->RemoveTemporary();
    SetEvent(job->done);
  }).detach();

  // The wait: the hook every slice, and the low-speed limit in windows that follow one another
  // from the start, whether data comes or not.
  auto windowStart = Clock::now();
  int64_t windowStartBytes = 0;
  int32_t failure = 0;
  while (WaitForSingleObject(job->done, kWaitSliceMs) == WAIT_TIMEOUT) {
    if (job->watch.refused) {
      failure = kDownloadBroken;
      break;
    }
    const int64_t received = job->watch.received.load();
    const auto now = Clock::now();
    if (lowSpeedWindowMs != 0 && now - windowStart >= std::chrono::milliseconds(lowSpeedWindowMs)) {
      if (received - windowStartBytes < lowSpeedBytes) {
        failure = kDownloadBroken;
        break;
      }
      windowStart = now;
      windowStartBytes = received;
    }
    if (!GoOnWaiting(received, job->watch.Total())) {
      failure = kDownloadCancelled;
      break;
    }
  }
  if (failure != 0) {
    job->watch.Abort();
    WaitForSingleObject(job->done, kAbortGraceMs);
    const std::lock_guard<std::mutex> lock(job->mutex);
    if (job->finished) {
      job->RemoveTemporary();
    } else {
      job->leftBehind = true;  // its thread removes the temporary when the download returns
    }
    return failure;
  }

  const StatusWatch& watch = job->watch;
  HRESULT result = job->result;
  if (SUCCEEDED(result) && (watch.status < 200 || watch.status > 299)) result = kDownloadHttpError;
  if (SUCCEEDED(result) && watch.refused) result = kDownloadBroken;
  const long long size = SUCCEEDED(result) ? FileSize(job->temporary) : -1;
  // A coded body is saved decoded, so the announced length (the coded one) is not the file's.
  if (SUCCEEDED(result) &&
      (size <= 0 || (!watch.encoded && watch.announced >= 0 && size != watch.announced))) {
    result = kDownloadBroken;  // nothing came, or the answer ended before its announced length
  }
  if (SUCCEEDED(result)) {
    job->ReleaseHolder();  // the move needs the file free
    if (!PutInPlace(job->temporary, *target)) result = kDownloadCannotSave;
  }
  if (result != S_OK) {
    job->RemoveTemporary();
    return result == S_FALSE ? kDownloadBroken : static_cast<int32_t>(result);
  }
  return kDownloadSaved;
}

void SetLowSpeedWindowForTesting(uint32_t milliseconds) { testLowSpeedWindow = milliseconds; }

}  // namespace pagewick::platform
