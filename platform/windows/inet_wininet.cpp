// The page requests of the internet layer on the system's own WinINet ("wininet.dll"), every
// function looked up by name on its first use and kept for the run (windows/wininet_calls.h).
// The download is in download_urlmon.cpp, the wait hook's shared part in platform/wait_hook.cpp.
//
// Every root is opened for asynchronous use (INTERNET_FLAG_ASYNC) with a status callback, so
// that no call ever blocks the calling thread: a send or a read that cannot complete at once
// answers ERROR_IO_PENDING, and the calling thread waits for its completion in slices, running
// the wait hook between them and keeping the deadline. A cancel or the deadline closes the
// request handle, which WinINet allows while a call on it is pending (the pending call then ends
// on WinINet's own threads), and the wait returns at once: it never waits for the network after
// a cancel. The buffers of a pending call belong to the handle and go when WinINet lets go of
// it, so a call that completes after the request has gone writes into memory that is still
// there.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/inet.h"
#include "platform/inet_testing.h"
#include "platform/inet_wait.h"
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

std::string Base64(std::string_view bytes) {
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
// 64>".
std::string BasicCredentials(std::string_view user, std::string_view password) {
  return "Basic " + Base64(std::string(user) + ":" + std::string(password));
}

}  // namespace

struct InternetRoot::State {
  std::shared_ptr<Handle> handle;
};
struct InternetConnection::State {
  std::shared_ptr<InternetRoot::State> root;
  std::shared_ptr<Handle> handle;
  std::string host;
  int32_t port = 0;
  std::string authorization;  // "Basic <user:password in base 64>"; empty without a user
};
namespace {

// What the asynchronous calls of one request hand back. It is the request handle's context,
// made with the handle and deleted by the status callback when WinINet lets go of the handle
// (INTERNET_STATUS_HANDLE_CLOSING, the last callback a handle gets), so a call that a cancel
// or the deadline left pending may still complete into its buffers.
struct Completion {
  Completion() : done(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~Completion() { CloseHandle(done); }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  HANDLE done;  // set when a pending call completes
  // Where the request's credentials may go: the origin they were written for. Once a redirect
  // leaves it, they are taken off the request.
  bool credentials = false;
  bool secure = false;
  std::string host;
  int32_t port = 0;
  std::atomic<bool> succeeded{false};
  // The buffers of the call under way, which must stay until it completes.
  std::string headers;
  std::string body;
  std::vector<char> piece;
  DWORD count = 0;
};

// WinINet's status callback, on any thread: a request's completions, its redirects (which may
// take its credentials off) and the end of its handle. The roots and connections have no context
// and are not looked at.
void CALLBACK OnStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID information,
                       DWORD) {
  auto* completion = reinterpret_cast<Completion*>(context);
  if (completion == nullptr) return;
  if (status == INTERNET_STATUS_REDIRECT && completion->credentials && information != nullptr) {
    const std::optional<UrlParts> next = CrackUrl(static_cast<const char*>(information));
    const auto lower = [](std::string text) {
      for (char& c : text) c = AsciiLower(c);
      return text;
    };
    const int32_t port = completion->port != 0 ? completion->port : completion->secure ? 443 : 80;
    if (!next || next->scheme != (completion->secure ? "https" : "http") ||
        lower(next->host) != lower(completion->host) || next->port != port) {
      HttpAddRequestHeadersACall()(request, "Authorization:", static_cast<DWORD>(-1),
                                   HTTP_ADDREQ_FLAG_REPLACE);
      completion->credentials = false;
    }
  } else if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
    completion->succeeded = result != nullptr && result->dwResult != 0;
    SetEvent(completion->done);
  } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    delete completion;
  }
}

}  // namespace

struct InternetRequest::State {
  std::shared_ptr<Handle> connection;
  std::shared_ptr<InternetRoot::State> root;
  HINTERNET handle = nullptr;        // nothing once a cancel or the deadline closed it
  Completion* completion = nullptr;  // the handle's context, WinINet's once it is closed
  bool sent = false;
  bool answered = false;
  bool decode = false;
  std::optional<uint32_t> deadlineMs;
  // The deadline counts only the time spent waiting for the network inside Send and Read, not
  // the caller's time between reads (its event pump, and any handler that runs there).
  std::optional<Clock::duration> budget;
  Clock::duration waited{};
  // The low-speed limit: at least lowSpeedBytes in each window, windows following one another
  // from Send on; looked at while a call waits. No window: no limit.
  uint32_t lowSpeedBytes = 0;
  std::optional<Clock::duration> lowSpeedWindow;
  Clock::time_point windowStart;
  int64_t windowStartBytes = 0;
  int64_t received = 0;
  int64_t announced = -1;
  bool cancelled = false;
  // The body came in a transfer coding other than chunked, which WinINet hands over as it came
  // (a gzip or deflate one undecoded, a "gzip, chunked" one with its chunk lines): refused.
  bool refused = false;
  // What the answer's head said, kept when the handle is closed early.
  std::optional<std::string> rawHeaders, contentLength, contentEncoding;
  int32_t status = 0;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { Close(); }

  void Close() {
    if (handle == nullptr) return;
    completion = nullptr;  // from here on WinINet's, until its callback deletes it
    InternetCloseHandleCall()(handle);
    handle = nullptr;
  }

  // True when the window of the low-speed limit that ended by now brought too few bytes.
  bool TooSlow(Clock::time_point now) {
    if (!lowSpeedWindow || now - windowStart < *lowSpeedWindow) return false;
    if (received - windowStartBytes < lowSpeedBytes) return true;
    windowStart = now;
    windowStartBytes = received;
    return false;
  }

  // Waits for the call that answered ERROR_IO_PENDING, in slices, running the wait hook between
  // them. True when the call completed (completion->succeeded tells how); false when a cancel,
  // the deadline or the low-speed limit ended the wait, which closes the handle: the request
  // has failed.
  bool Await() {
    const auto start = Clock::now();
    for (;;) {
      const bool completed = WaitForSingleObject(completion->done, kWaitSliceMs) == WAIT_OBJECT_0;
      const Clock::duration now = Clock::now() - start;
      if (completed) {
        waited += now;
        return true;
      }
      if (!GoOnWaiting(received, announced)) cancelled = true;
      if (cancelled || (budget && waited + now >= *budget) || TooSlow(Clock::now())) {
        waited += now;
        Close();
        return false;
      }
    }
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
    handle = InternetOpenACall()(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), "",
                                 INTERNET_FLAG_ASYNC);
  } else {
    handle =
        InternetOpenACall()(agent.c_str(), static_cast<DWORD>(access), "", "", INTERNET_FLAG_ASYNC);
  }
  if (handle == nullptr) return std::nullopt;
  if (InternetSetStatusCallbackACall()(handle, &OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    InternetCloseHandleCall()(handle);
    return std::nullopt;
  }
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
  const std::string name = Text(host);
  // The credentials go on the request as our own Basic Authorization line, never to WinINet,
  // which would keep them for the whole process and send them to every port of the host, and
  // after a redirect to another origin.
  HINTERNET handle =
      InternetConnectACall()(root.state_->handle->handle, name.c_str(),
                             static_cast<INTERNET_PORT>(port), "", "", INTERNET_SERVICE_HTTP, 0, 0);
  if (handle == nullptr) return std::nullopt;
  auto state = std::make_unique<State>();
  state->root = root.state_;
  state->handle = std::make_shared<Handle>(handle);
  state->host = name;
  state->port = port;
  if (!user.empty()) state->authorization = BasicCredentials(user, password);
  return InternetConnection(std::move(state));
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
  auto* completion = new Completion;
  const InternetConnection::State& origin = *connection.state_;
  completion->credentials = !origin.authorization.empty();
  completion->secure = (flags & kFlagSecure) != 0;
  completion->host = origin.host;
  completion->port = origin.port;
  HINTERNET handle = HttpOpenRequestACall()(connection.state_->handle->handle, verb.c_str(),
                                            target.c_str(), httpVersion.c_str(), nullptr, nullptr,
                                            flags, reinterpret_cast<DWORD_PTR>(completion));
  if (handle == nullptr) {
    delete completion;
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->connection = connection.state_->handle;
  state->root = connection.state_->root;
  state->handle = handle;
  state->completion = completion;
  if (completion->credentials) {
    const std::string line = "Authorization: " + origin.authorization + "\r\n";
    HttpAddRequestHeadersACall()(handle, line.c_str(), static_cast<DWORD>(line.size()),
                                 HTTP_ADDREQ_FLAG_ADD);
  }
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
  InternetSetOptionACall()(state_->handle, option, &value, sizeof value);
  return true;
}

void InternetRequest::SetDeadline(uint32_t milliseconds) { state_->deadlineMs = milliseconds; }

void InternetRequest::SetLowSpeedLimit(uint32_t bytes, uint32_t milliseconds) {
  state_->lowSpeedBytes = bytes;
  if (milliseconds != 0) state_->lowSpeedWindow = std::chrono::milliseconds(milliseconds);
}

// WinINet decodes gzip and deflate itself when told to (INTERNET_OPTION_HTTP_DECODING), by its
// own rules.
void InternetRequest::SetDecoding(bool on) { state_->decode = on; }

bool InternetRequest::Send(std::string_view headers, std::string_view body) {
  State& s = *state_;
  if (s.sent) return s.answered;
  s.sent = true;
  uint32_t deadline = s.deadlineMs.value_or(kUnsetDeadlineMs);
  if (deadline != 0 && testDeadline.load() != 0) deadline = testDeadline.load();
  if (deadline != 0) s.budget = std::chrono::milliseconds(deadline);
  s.windowStart = Clock::now();
  if (!GoOnWaiting(0, -1)) {
    s.cancelled = true;
    return false;
  }
  if (s.decode) {
    BOOL on = TRUE;
    InternetSetOptionACall()(s.handle, INTERNET_OPTION_HTTP_DECODING, &on, sizeof on);
  }
  Completion& call = *s.completion;
  call.headers = Text(headers);
  call.body = Text(body);
  ResetEvent(call.done);
  BOOL sent =
      HttpSendRequestACall()(s.handle, call.headers.empty() ? nullptr : call.headers.c_str(),
                             static_cast<DWORD>(call.headers.size()), call.body.data(),
                             static_cast<DWORD>(call.body.size()));
  if (!sent && GetLastError() == ERROR_IO_PENDING) {
    sent = s.Await() && s.completion->succeeded.load();
  }
  s.answered = sent != FALSE;
  if (!s.answered) return false;
  s.rawHeaders = QueryText(s.handle, HTTP_QUERY_RAW_HEADERS_CRLF, 1024);
  s.contentLength = QueryText(s.handle, HTTP_QUERY_CONTENT_LENGTH, 32);
  s.contentEncoding = QueryText(s.handle, HTTP_QUERY_CONTENT_ENCODING, 64);
  DWORD status = 0;
  DWORD length = sizeof status;
  if (HttpQueryInfoACall()(s.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &length, nullptr)) {
    s.status = static_cast<int32_t>(status);
  }
  if (s.contentLength && !s.contentLength->empty() && s.contentLength->size() < 19) {
    s.announced = std::strtoll(s.contentLength->c_str(), nullptr, 10);
  }
  if (const std::optional<std::string> coding =
          QueryText(s.handle, HTTP_QUERY_TRANSFER_ENCODING, 64)) {
    std::string lower;
    for (const char c : *coding) {
      if (c != ' ' && c != '\t') lower += AsciiLower(c);
    }
    s.refused = lower != "chunked";
  }
  return true;
}

// The deadline is looked at only while a read waits: bytes that have come are handed out
// whatever the clock says. A body that ends short of its Content-Length is cut off (unless
// WinINet decoded it, when the count is of other bytes).
int32_t InternetRequest::Read(char* buffer, int32_t size) {
  State& s = *state_;
  if (!s.answered || size <= 0 || s.cancelled || s.refused || s.handle == nullptr) return -1;
  Completion& call = *s.completion;
  call.piece.resize(static_cast<size_t>(size));
  call.count = 0;
  ResetEvent(call.done);
  if (!InternetReadFileCall()(s.handle, call.piece.data(), static_cast<DWORD>(size), &call.count)) {
    if (GetLastError() != ERROR_IO_PENDING || !s.Await() || !s.completion->succeeded.load()) {
      return -1;
    }
  }
  const DWORD count = std::min<DWORD>(s.completion->count, static_cast<DWORD>(size));
  const bool decoded = s.decode && s.contentEncoding.has_value();
  if (count == 0 && !decoded && s.announced >= 0 && s.received < s.announced) return -1;
  std::copy_n(s.completion->piece.data(), count, buffer);
  s.received += count;
  return static_cast<int32_t>(count);
}

bool InternetRequest::Cancelled() const { return state_->cancelled; }

std::optional<std::string> InternetRequest::RawHeaders() const { return state_->rawHeaders; }

std::optional<std::string> InternetRequest::ContentLength() const { return state_->contentLength; }

std::optional<std::string> InternetRequest::ContentEncoding() const {
  return state_->contentEncoding;
}

// WinINet hands over no count of the bytes before decoding: these are the bytes read.
int64_t InternetRequest::BodyBytesReceived() const { return state_->received; }

int32_t InternetRequest::StatusCode() const { return state_->status; }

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

void SetDeadlineForTesting(uint32_t milliseconds) { testDeadline = milliseconds; }
void FailRootOpensForTesting(int32_t count) { failingRootOpens = count; }
int32_t RootsOpenedForTesting() { return rootsOpened.load(); }

}  // namespace pagewick::platform
