// The internet layer on the system's own WinINet ("wininet.dll") and urlmon, every function
// looked up by name on its first use and kept for the run.
//
// The download goes through URLDownloadToFileA into a temporary file beside the target,
// ".pagewick-<process>-<n>.part", which is moved over the target only when the answer had a 2xx
// status and its whole announced body, and was not empty. A small status callback tells the
// status and the announced length, runs the wait hook as data arrives (whose cancel aborts the
// download) and keeps the low-speed limit. Any failure removes the temporary file and leaves an
// existing target as it was; a download first removes the temporaries of ended processes.
//
// WinINet's calls block, so a request makes its send and its reads on a thread of its own
// while the calling thread runs the wait hook every slice and keeps the deadline; a cancel or
// the deadline closes the request handle, WinINet's way to end a blocking call in another
// thread.
#include <urlmon.h>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/inet.h"
#include "platform/windows/system_function.h"

namespace pagewick::platform {
namespace {

constexpr char kWinInet[] = "wininet.dll";

template <typename Function>
Function WinInet(const char* name) {
  return SystemFunction<Function>(kWinInet, name);
}

#define PAGEWICK_WININET(name, type)                   \
  type name##Call() {                                  \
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
using UrlDownloadToFileFn = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD,
                                             LPBINDSTATUSCALLBACK);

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

#undef PAGEWICK_WININET

std::atomic<uint32_t> timeoutCap{0};
std::atomic<int32_t> failingRootOpens{0};
std::atomic<int32_t> rootsOpened{0};
std::atomic<uint32_t> testDeadline{0};
std::atomic<uint32_t> testLowSpeedWindow{0};
std::atomic<WaitHook> waitHook{nullptr};

using Clock = std::chrono::steady_clock;

int64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Runs the wait hook, at most once a slice; false when it cancels.
bool GoOnWaiting(int64_t received, int64_t total) {
  const WaitHook hook = waitHook.load();
  if (hook == nullptr) return true;
  static Clock::time_point lastCall;
  if (MillisecondsBetween(lastCall, Clock::now()) < static_cast<int64_t>(kWaitSliceMs)) {
    return true;
  }
  const bool goOn = hook(WaitProgress{received, total}) == WaitAnswer::kGoOn;
  lastCall = Clock::now();
  return goOn;
}

uint32_t Capped(uint32_t milliseconds) {
  const uint32_t cap = timeoutCap.load();
  return cap != 0 && (milliseconds == 0 || milliseconds > cap) ? cap : milliseconds;
}

// One internet handle, closed when the last holder lets go.
struct Handle {
  explicit Handle(HINTERNET h) : handle(h) {}
  ~Handle() {
    if (handle != nullptr) InternetCloseHandleCall()(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET handle;
};

std::string Text(std::string_view view) { return std::string(view); }

// A query of the request's headers as text; nothing when the query fails.
std::optional<std::string> QueryText(HINTERNET request, DWORD info, DWORD size) {
  std::string buffer(size, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (HttpQueryInfoACall()(request, info, buffer.data(), &length, nullptr)) {
      buffer.resize(length);
      return buffer;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    buffer.assign(length + 1, '\0');
  }
  return std::nullopt;
}

}  // namespace

struct InternetRoot::State {
  std::shared_ptr<Handle> handle;
};
struct InternetConnection::State {
  std::shared_ptr<InternetRoot::State> root;
  std::shared_ptr<Handle> handle;
};
namespace {

// A thread of one request's own for its blocking calls: Run hands it a call and waits for the
// call in slices, running goOn between them; when goOn first says no, abort runs (and the wait
// goes on, goOn still running every slice, until the call has returned).
class BlockingCalls {
 public:
  BlockingCalls()
      : job_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
        done_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
        thread_([this] { Serve(); }) {}
  ~BlockingCalls() {
    quit_ = true;
    SetEvent(job_);
    thread_.join();
    CloseHandle(job_);
    CloseHandle(done_);
  }
  BlockingCalls(const BlockingCalls&) = delete;
  BlockingCalls& operator=(const BlockingCalls&) = delete;

  // The call's result, or FALSE when it was aborted.
  BOOL Run(std::function<BOOL()> call, const std::function<bool()>& goOn,
           const std::function<void()>& abort) {
    call_ = std::move(call);
    SetEvent(job_);
    bool aborted = false;
    while (WaitForSingleObject(done_, kWaitSliceMs) == WAIT_TIMEOUT) {
      if (!goOn() && !aborted) {
        aborted = true;
        abort();
      }
    }
    return aborted ? FALSE : result_;
  }

 private:
  void Serve() {
    for (;;) {
      WaitForSingleObject(job_, INFINITE);
      if (quit_) return;
      result_ = call_();
      SetEvent(done_);
    }
  }

  HANDLE job_;
  HANDLE done_;
  std::function<BOOL()> call_;
  BOOL result_ = FALSE;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace

struct InternetRequest::State {
  std::shared_ptr<Handle> connection;
  std::shared_ptr<InternetRoot::State> root;
  std::unique_ptr<Handle> handle;
  bool sent = false;
  bool answered = false;
  bool decode = false;
  std::optional<uint32_t> deadlineMs;
  std::optional<Clock::time_point> deadline;
  int64_t received = 0;
  int64_t announced = -1;
  bool cancelled = false;
  std::unique_ptr<BlockingCalls> calls;

  // Makes call on the request's thread while this one runs the wait hook, ending the call at
  // the deadline or on a cancel; FALSE when it was ended so.
  BOOL Blocking(std::function<BOOL()> call) {
    if (!calls) calls = std::make_unique<BlockingCalls>();
    return calls->Run(
        std::move(call),
        [this] {
          const bool goOn = GoOnWaiting(received, announced);  // paints, also after an abort
          if (!goOn) cancelled = true;
          return !cancelled && !(deadline && Clock::now() >= *deadline);
        },
        [this] {
          InternetCloseHandleCall()(handle->handle);
          handle->handle = nullptr;
        });
  }
};

std::optional<InternetRoot> InternetRoot::Open(std::string_view userAgent, InternetAccess access,
                                               std::string_view proxyList) {
  if (failingRootOpens.load() > 0) {
    --failingRootOpens;
    return std::nullopt;
  }
  const std::string agent = Text(userAgent);
  const std::string proxy = Text(proxyList);
  HINTERNET handle = nullptr;
  if (access == InternetAccess::kProxy) {
    handle = InternetOpenACall()(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), "", 0);
  } else {
    handle = InternetOpenACall()(agent.c_str(), static_cast<DWORD>(access), "", "", 0);
  }
  if (handle == nullptr) return std::nullopt;
  ++rootsOpened;
  return InternetRoot(std::make_shared<State>(State{std::make_shared<Handle>(handle)}));
}

InternetRoot::InternetRoot(std::shared_ptr<State> state) : state_(std::move(state)) {}
InternetRoot::~InternetRoot() = default;
InternetRoot::InternetRoot(InternetRoot&&) noexcept = default;
InternetRoot& InternetRoot::operator=(InternetRoot&&) noexcept = default;

void InternetRoot::SetAccess(InternetAccess access, std::string_view proxyList) {
  const std::string proxy = Text(proxyList);
  INTERNET_PROXY_INFO info{};
  info.dwAccessType = static_cast<DWORD>(access);
  info.lpszProxy = access == InternetAccess::kProxy ? proxy.c_str() : nullptr;
  info.lpszProxyBypass = nullptr;
  InternetSetOptionACall()(state_->handle->handle, INTERNET_OPTION_PROXY, &info, sizeof info);
}

std::optional<InternetConnection> InternetConnection::Open(const InternetRoot& root,
                                                           std::string_view host, int32_t port,
                                                           std::string_view user,
                                                           std::string_view password) {
  if (host.empty() || port < 0 || port > 65535) return std::nullopt;
  const std::string name = Text(host), userName = Text(user), secret = Text(password);
  HINTERNET handle = InternetConnectACall()(root.state_->handle->handle, name.c_str(),
                                            static_cast<INTERNET_PORT>(port), userName.c_str(),
                                            secret.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
  if (handle == nullptr) return std::nullopt;
  return InternetConnection(
      std::make_unique<State>(State{root.state_, std::make_shared<Handle>(handle)}));
}

InternetConnection::InternetConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
InternetConnection::~InternetConnection() = default;
InternetConnection::InternetConnection(InternetConnection&&) noexcept = default;
InternetConnection& InternetConnection::operator=(InternetConnection&&) noexcept = default;

std::optional<InternetRequest> InternetRequest::Open(const InternetConnection& connection,
                                                     std::string_view method, std::string_view path,
                                                     std::string_view version, uint32_t flags) {
  if (!IsWord(method)) return std::nullopt;
  const std::string verb = Text(method), target = Text(path), httpVersion = Text(version);
  // No referrer and no accept types: the system adds no Referer and no Accept line.
  HINTERNET handle =
      HttpOpenRequestACall()(connection.state_->handle->handle, verb.c_str(), target.c_str(),
                             httpVersion.c_str(), nullptr, nullptr, flags, 0);
  if (handle == nullptr) return std::nullopt;
  auto state = std::make_unique<State>();
  state->connection = connection.state_->handle;
  state->root = connection.state_->root;
  state->handle = std::make_unique<Handle>(handle);
  InternetRequest request(std::move(state));
  if (timeoutCap.load() != 0) {
    for (InternetTimeout which :
         {InternetTimeout::kConnect, InternetTimeout::kSend, InternetTimeout::kReceive}) {
      request.SetTimeout(which, 0);
    }
  }
  return request;
}

InternetRequest::InternetRequest(std::unique_ptr<State> state) : state_(std::move(state)) {}
InternetRequest::~InternetRequest() = default;
InternetRequest::InternetRequest(InternetRequest&&) noexcept = default;
InternetRequest& InternetRequest::operator=(InternetRequest&&) noexcept = default;

bool InternetRequest::SetTimeout(InternetTimeout which, uint32_t milliseconds) {
  DWORD option = INTERNET_OPTION_CONNECT_TIMEOUT;
  if (which == InternetTimeout::kSend) option = INTERNET_OPTION_SEND_TIMEOUT;
  if (which == InternetTimeout::kReceive) option = INTERNET_OPTION_RECEIVE_TIMEOUT;
  DWORD value = Capped(milliseconds);
  if (value == 0) return true;  // no cap and nothing asked: the system's own
  InternetSetOptionACall()(state_->handle->handle, option, &value, sizeof value);
  return true;
}

void InternetRequest::SetDeadline(uint32_t milliseconds) { state_->deadlineMs = milliseconds; }

// The download's low-speed limit is kept by its status callback; requests have their deadline.
void InternetRequest::SetLowSpeedLimit(uint32_t, uint32_t) {}

// WinINet decodes gzip and deflate itself when told to (INTERNET_OPTION_HTTP_DECODING), by its
// own rules.
void InternetRequest::SetDecoding(bool on) { state_->decode = on; }

bool InternetRequest::Send(std::string_view headers, std::string_view body) {
  if (state_->sent) return state_->answered;
  state_->sent = true;
  const uint32_t deadline = state_->deadlineMs.value_or(
      testDeadline.load() != 0 ? testDeadline.load() : kDefaultDeadlineMs);
  if (deadline != 0) state_->deadline = Clock::now() + std::chrono::milliseconds(deadline);
  if (!GoOnWaiting(0, -1)) {
    state_->cancelled = true;
    return false;
  }
  const std::string headerText = Text(headers);
  std::string data = Text(body);
  HINTERNET request = state_->handle->handle;
  if (state_->decode) {
    BOOL on = TRUE;
    InternetSetOptionACall()(request, INTERNET_OPTION_HTTP_DECODING, &on, sizeof on);
  }
  state_->answered = state_->Blocking([&] {
    return HttpSendRequestACall()(request, headerText.empty() ? nullptr : headerText.c_str(),
                                  static_cast<DWORD>(headerText.size()), data.data(),
                                  static_cast<DWORD>(data.size()));
  }) != FALSE;
  if (state_->answered) {
    const std::optional<std::string> length = ContentLength();
    if (length && !length->empty() && length->size() < 19) {
      state_->announced = std::strtoll(length->c_str(), nullptr, 10);
    }
  }
  return state_->answered;
}

int32_t InternetRequest::Read(char* buffer, int32_t size) {
  State& s = *state_;
  if (!s.answered || size <= 0 || s.cancelled || s.handle->handle == nullptr) return -1;
  if (s.deadline && Clock::now() >= *s.deadline) return -1;  // cut off at the deadline
  DWORD count = 0;
  HINTERNET request = s.handle->handle;
  if (!s.Blocking([&] {
        return InternetReadFileCall()(request, buffer, static_cast<DWORD>(size), &count);
      })) {
    return -1;
  }
  s.received += count;
  return static_cast<int32_t>(count);
}

bool InternetRequest::Cancelled() const { return state_->cancelled; }

std::optional<std::string> InternetRequest::RawHeaders() const {
  if (!state_->answered) return std::nullopt;
  return QueryText(state_->handle->handle, HTTP_QUERY_RAW_HEADERS_CRLF, 1024);
}

std::optional<std::string> InternetRequest::ContentLength() const {
  if (!state_->answered) return std::nullopt;
  return QueryText(state_->handle->handle, HTTP_QUERY_CONTENT_LENGTH, 32);
}

std::optional<std::string> InternetRequest::ContentEncoding() const {
  if (!state_->answered) return std::nullopt;
  return QueryText(state_->handle->handle, HTTP_QUERY_CONTENT_ENCODING, 64);
}

// WinINet hands over no count of the bytes before decoding: these are the bytes read.
int64_t InternetRequest::BodyBytesReceived() const { return state_->received; }

int32_t InternetRequest::StatusCode() const {
  if (!state_->answered) return 0;
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoACall()(state_->handle->handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                            &status, &length, nullptr)) {
    return 0;
  }
  return static_cast<int32_t>(status);
}

std::optional<UrlParts> CrackUrl(std::string_view address) {
  const std::string url = Text(address);
  std::string canonical(2084, '\0');
  DWORD length = static_cast<DWORD>(canonical.size());
  if (!InternetCanonicalizeUrlACall()(url.c_str(), canonical.data(), &length, ICU_NO_ENCODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    canonical.assign(length + 1, '\0');
    length = static_cast<DWORD>(canonical.size());
    if (!InternetCanonicalizeUrlACall()(url.c_str(), canonical.data(), &length, ICU_NO_ENCODE)) {
      return std::nullopt;
    }
  }
  char scheme[32] = {}, host[256] = {}, user[128] = {}, password[128] = {};
  std::string path(2048, '\0');
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = sizeof scheme;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUserName = user;
  parts.dwUserNameLength = sizeof user;
  parts.lpszPassword = password;
  parts.dwPasswordLength = sizeof password;
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  if (!InternetCrackUrlACall()(canonical.c_str(), 0, 0, &parts)) return std::nullopt;
  UrlParts result;
  result.scheme = scheme;
  for (char& c : result.scheme) c = AsciiLower(c);
  result.host = host;
  result.port = parts.nPort;
  result.user = user;
  result.password = password;
  result.path = path.c_str();
  return result;
}

// --- the download ---------------------------------------------------------------------------

namespace {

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

  const std::string url = Text(address);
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

void SetWaitHook(WaitHook hook) { waitHook.store(hook); }

void SetTimeoutCapForTesting(uint32_t milliseconds) { timeoutCap = milliseconds; }
void SetDefaultDeadlineForTesting(uint32_t milliseconds) { testDeadline = milliseconds; }
void SetLowSpeedWindowForTesting(uint32_t milliseconds) { testLowSpeedWindow = milliseconds; }
void FailRootOpensForTesting(int32_t count) { failingRootOpens = count; }
int32_t RootsOpenedForTesting() { return rootsOpened.load(); }

}  // namespace pagewick::platform
