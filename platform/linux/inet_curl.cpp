// The internet layer on libcurl.
//
// Each request runs one transfer at a time on a multi handle of its own, and the transfer only
// advances inside Send and Read (curl_multi_perform and curl_multi_poll, called from here). The
// callbacks do nothing but record headers and store body bytes, so no code of the caller ever
// runs inside libcurl, and a request made between two reads of another is independent of it.
//
// While Send and Read wait, they poll in slices of kWaitSliceMs and run the wait hook between
// them (never inside a callback); besides the stall time-outs of each phase they keep the
// request's deadline and, for downloads, its low-speed limit.
//
// While Read waits, the body callback copies straight into the reader's buffer; bytes that do
// not fit wait in a buffer for the next reads. When that holds a megabyte the callback pauses
// the transfer, and Read resumes it once the buffer is drained, so the memory a request needs
// does not grow with the size of the body.
//
// Connections outlive the requests: every transfer draws on one process-wide pool
// (connection_pool.h), so later requests to the same host and port reuse a live connection.
//
// This file holds the root, connection and request handles; beside it are the exchange and its
// waits (curl_transfer.h), the address splitting and the step after a redirect (curl_url.h), the
// pool (connection_pool.h), the content decoder (content_decoder.h), the proxy rules
// (proxy_rules.h), the owning handles (curl_handles.h), the text helpers (curl_text.h) and the
// download to a file (download_curl.cpp).
//
// The caller's header lines go to curl as custom headers, after entries that suppress the
// headers curl would add of its own (Accept, Expect, Content-Type, Proxy-Connection). The request
// target is given to curl verbatim; the URL only names scheme, host and port. Redirects are
// followed here rather than by curl, so that each step is a fresh request with a correct target
// and correct body headers.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ascii.h"
#include "platform/inet.h"
#include "platform/inet_testing.h"
#include "platform/linux/connection_pool.h"
#include "platform/linux/curl_text.h"
#include "platform/linux/curl_transfer.h"
#include "platform/linux/curl_url.h"
#include "platform/linux/proxy_rules.h"

namespace pagewick::platform {
namespace {

constexpr int kMaxRedirects = 10;

std::atomic<uint32_t> testDeadline{0};
std::atomic<int32_t> rootOpenFailures{0};
std::atomic<int32_t> rootsOpened{0};

}  // namespace

struct InternetConnection::State {
  std::shared_ptr<InternetRoot::State> root;
  std::string host;
  int32_t port = 0;
  std::string user;
  std::string password;
};

struct InternetRequest::State {
  std::shared_ptr<InternetRoot::State> root;
  std::string host;
  int32_t port = 0;
  std::string user;
  std::string password;
  std::string method;
  std::string path;
  bool http10 = false;
  bool secure = false;
  bool decode = false;
  Timeouts timeouts;
  std::optional<uint32_t> deadlineMs;
  uint32_t lowSpeedBytes = 0;
  uint32_t lowSpeedWindowMs = 0;
  bool sent = false;
  std::unique_ptr<Transfer> transfer;
};

// --- root ---

std::string InternetRoot::State::ProxyFor(std::string_view scheme, std::string_view host) const {
  switch (access) {
    case InternetAccess::kDirect:
      return {};
    case InternetAccess::kProxy:
      return ProxyFromList(proxyList, scheme);
    case InternetAccess::kPreconfigured:
      return ProxyFromEnvironment(scheme, host);
  }
  return {};
}

InternetRoot::InternetRoot(std::shared_ptr<State> state) : state_(std::move(state)) {}
InternetRoot::~InternetRoot() = default;
InternetRoot::InternetRoot(InternetRoot&&) noexcept = default;
InternetRoot& InternetRoot::operator=(InternetRoot&&) noexcept = default;

std::optional<InternetRoot> InternetRoot::Open(std::string_view userAgent, InternetAccess access,
                                               std::string_view proxyList) {
  for (int32_t left = rootOpenFailures.load(); left > 0;) {
    if (rootOpenFailures.compare_exchange_weak(left, left - 1)) return std::nullopt;
  }
  if (!GlobalInit() || HasZeroByte(userAgent)) return std::nullopt;
  auto state = std::make_shared<State>();
  state->userAgent = std::string(userAgent);
  state->access = access;
  state->proxyList = std::string(proxyList);
  rootsOpened.fetch_add(1);
  return InternetRoot(std::move(state));
}

void InternetRoot::SetAccess(InternetAccess access, std::string_view proxyList) {
  state_->access = access;
  state_->proxyList = std::string(proxyList);
}

// --- connection ---

InternetConnection::InternetConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
InternetConnection::~InternetConnection() = default;
InternetConnection::InternetConnection(InternetConnection&&) noexcept = default;
InternetConnection& InternetConnection::operator=(InternetConnection&&) noexcept = default;

std::optional<InternetConnection> InternetConnection::Open(const InternetRoot& root,
                                                           std::string_view host, int32_t port,
                                                           std::string_view user,
                                                           std::string_view password) {
  if (port < 0 || port > 65535) return std::nullopt;
  if (!OriginUrl("http", std::string(host), port == 0 ? 80 : port)) return std::nullopt;
  if (HasZeroByte(user) || HasZeroByte(password)) return std::nullopt;
  auto state = std::make_unique<State>();
  state->root = root.state_;
  state->host = std::string(host);
  state->port = port;
  state->user = std::string(user);
  state->password = std::string(password);
  return InternetConnection(std::move(state));
}

// --- request ---

InternetRequest::InternetRequest(std::unique_ptr<State> state) : state_(std::move(state)) {}
InternetRequest::~InternetRequest() = default;
InternetRequest::InternetRequest(InternetRequest&&) noexcept = default;
InternetRequest& InternetRequest::operator=(InternetRequest&&) noexcept = default;

std::optional<InternetRequest> InternetRequest::Open(const InternetConnection& connection,
                                                     std::string_view method, std::string_view path,
                                                     std::string_view version, uint32_t flags) {
  if (!IsWord(method) || HasZeroByte(path)) return std::nullopt;
  const InternetConnection::State& c = *connection.state_;
  auto state = std::make_unique<State>();
  state->root = c.root;
  state->host = c.host;
  state->port = c.port;
  state->user = c.user;
  state->password = c.password;
  state->method = std::string(method);
  state->path = std::string(path);
  state->http10 = version == "HTTP/1.0";
  state->secure = (flags & kFlagSecure) != 0;
  return InternetRequest(std::move(state));
}

bool InternetRequest::SetTimeout(InternetTimeout which, uint32_t milliseconds) {
  switch (which) {
    case InternetTimeout::kConnect:
      state_->timeouts.connect = milliseconds;
      break;
    case InternetTimeout::kSend:
      state_->timeouts.send = milliseconds;
      break;
    case InternetTimeout::kReceive:
      state_->timeouts.receive = milliseconds;
      break;
  }
  return true;
}

void InternetRequest::SetDeadline(uint32_t milliseconds) { state_->deadlineMs = milliseconds; }

void InternetRequest::SetLowSpeedLimit(uint32_t bytes, uint32_t milliseconds) {
  state_->lowSpeedBytes = bytes;
  state_->lowSpeedWindowMs = milliseconds;
}

void InternetRequest::SetDecoding(bool on) { state_->decode = on; }

bool InternetRequest::Send(std::string_view headers, std::string_view body) {
  State& s = *state_;
  if (s.sent) return false;
  s.sent = true;
  Bounds bounds;
  uint32_t deadline = s.deadlineMs.value_or(kUnsetDeadlineMs);
  if (deadline != 0 && testDeadline.load() != 0) deadline = testDeadline.load();
  if (deadline != 0) bounds.deadline = Clock::now() + std::chrono::milliseconds(deadline);
  bounds.lowSpeedBytes = s.lowSpeedBytes;
  bounds.lowSpeedWindowMs = s.lowSpeedWindowMs;
  Plan plan;
  plan.scheme = s.secure ? "https" : "http";
  plan.host = s.host;
  plan.port = s.port != 0 ? s.port : (s.secure ? 443 : 80);
  plan.target = EncodeTarget(s.path);
  plan.method = s.method;
  plan.http10 = s.http10;
  plan.headers = std::string(headers);
  plan.body = std::string(body);
  plan.user = s.user;
  plan.password = s.password;
  plan.decode = s.decode;
  for (int redirects = 0;; ++redirects) {
    s.transfer = Transfer::Start(plan, *s.root, s.timeouts, bounds, redirects < kMaxRedirects);
    if (!s.transfer) return false;
    Transfer& t = *s.transfer;
    t.Drive([&t] { return t.answered(); });
    if (!t.headersDone()) return false;
    if (!t.follow()) return true;
    t.DrainRedirect();
    if (t.cancelled()) return false;
    if (!FollowRedirect(plan, t.status(), t.location())) {
      t.Fail(CURLE_UNSUPPORTED_PROTOCOL);
      return false;
    }
  }
}

int32_t InternetRequest::Read(char* buffer, int32_t size) {
  Transfer* t = state_->transfer.get();
  if (t == nullptr || buffer == nullptr || size <= 0) return -1;
  const size_t count = t->Read(buffer, static_cast<size_t>(size));
  if (count > 0) return static_cast<int32_t>(count);
  return t->succeeded() && !t->follow() ? 0 : -1;
}

bool InternetRequest::Cancelled() const {
  const Transfer* t = state_->transfer.get();
  return t != nullptr && t->cancelled();
}

std::optional<std::string> InternetRequest::RawHeaders() const {
  const Transfer* t = state_->transfer.get();
  if (t == nullptr || !t->headersDone()) return std::nullopt;
  return t->headerBlock();
}

std::optional<std::string> InternetRequest::ContentLength() const {
  const Transfer* t = state_->transfer.get();
  if (t == nullptr || !t->headersDone()) return std::nullopt;
  return t->contentLength();
}

std::optional<std::string> InternetRequest::ContentEncoding() const {
  const Transfer* t = state_->transfer.get();
  if (t == nullptr || !t->headersDone()) return std::nullopt;
  return t->contentEncoding();
}

int64_t InternetRequest::BodyBytesReceived() const {
  const Transfer* t = state_->transfer.get();
  return (t == nullptr || !t->headersDone()) ? 0 : t->bodyBytesReceived();
}

int32_t InternetRequest::StatusCode() const {
  const Transfer* t = state_->transfer.get();
  return (t == nullptr || !t->headersDone()) ? 0 : t->status();
}

// --- test hooks ---

void SetDeadlineForTesting(uint32_t milliseconds) { testDeadline.store(milliseconds); }
void FailRootOpensForTesting(int32_t count) { rootOpenFailures.store(count); }
int32_t RootsOpenedForTesting() { return rootsOpened.load(); }
void SetConnectionIdleLimitForTesting(uint32_t milliseconds) {
  ConnectionPool::Instance().SetIdleMs(milliseconds);
}
void ClosePooledConnectionsForTesting() { ConnectionPool::Instance().CloseAll(); }

}  // namespace pagewick::platform
