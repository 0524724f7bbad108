// The page requests of the internet layer on the system's own WinINet ("wininet.dll"), every
// function looked up by name on its first use and kept for the run (windows/wininet_calls.h).
// The download is in download_urlmon.cpp, the wait hook's shared part in platform/wait_hook.cpp.
//
// WinINet's calls block, so a request makes its send and its reads on a thread of its own
// while the calling thread runs the wait hook every slice and keeps the deadline; a cancel or
// the deadline closes the request handle, WinINet's way to end a blocking call in another
// thread.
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
#include "platform/wait_hook.h"
#include "platform/windows/wininet_calls.h"

namespace pagewick::platform {
namespace {

std::atomic<int32_t> failingRootOpens{0};
std::atomic<int32_t> rootsOpened{0};
std::atomic<uint32_t> testDeadline{0};

using Clock = std::chrono::steady_clock;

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
  if (TimeoutCapSet()) {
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
  DWORD value = CappedTimeout(milliseconds);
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

void SetDefaultDeadlineForTesting(uint32_t milliseconds) { testDeadline = milliseconds; }
void FailRootOpensForTesting(int32_t count) { failingRootOpens = count; }
int32_t RootsOpenedForTesting() { return rootsOpened.load(); }

}  // namespace pagewick::platform
