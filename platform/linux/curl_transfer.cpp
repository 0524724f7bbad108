#include "platform/linux/curl_transfer.h"

#include <atomic>

namespace pagewick::platform {
namespace {

std::atomic<int64_t> decodedFloor{kDecodedFloor};

uint32_t Capped(uint32_t milliseconds) {
  return CappedTimeout(milliseconds != 0 ? milliseconds : kDefaultTimeoutMs);
}

// The caller's header lines as curl custom headers, followed by the entries that stop curl from
// adding headers of its own. An entry "Name:" tells curl to leave a header out, so a line with
// an empty value is given as "Name;", which curl sends as "Name:".
Slist BuildHeaderList(std::string_view text) {
  curl_slist* list = nullptr;
  bool failed = false;
  auto add = [&](const std::string& entry) {
    curl_slist* grown = curl_slist_append(list, entry.c_str());
    if (grown == nullptr) {
      failed = true;
    } else {
      list = grown;
    }
  };
  ForEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;  // not a header line
    if (TrimBlanks(line.substr(colon + 1)).empty()) {
      add(std::string(line.substr(0, colon)) + ";");
    } else {
      add(std::string(line));
    }
  });
  for (const char* suppress : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
    add(suppress);
  }
  if (failed) {
    curl_slist_free_all(list);
    return nullptr;
  }
  return Slist(list);
}

// The header text without its Content-Type and Content-Length lines, for a request that goes on
// without its body.
std::string WithoutBodyHeaders(std::string_view text) {
  std::string out;
  ForEachLine(text, [&](std::string_view line) {
    const std::string_view name = TrimBlanks(line.substr(0, line.find(':')));
    if (EqualsIgnoringAsciiCase(name, "Content-Type") ||
        EqualsIgnoringAsciiCase(name, "Content-Length"))
      return;
    if (line.empty()) return;
    out.append(line);
    out.append("\r\n");
  });
  return out;
}

// Path and query bytes as curl's address parser is to see them: percent signs, blanks, controls
// and bytes of 0x80 and above percent-encoded. curl escapes the last three in a relative
// reference by a rule of its own but leaves escapes alone, so it resolves the reference and its
// dot segments without changing a byte, and Unshield gives back the bytes as written.
void AppendShielded(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%' || byte >= 0x80 || IsBlankOrControl(byte)) {
      AppendPercentEscape(out, byte);
    } else {
      out += c;
    }
  }
}

std::string Unshield(std::string_view shielded) {
  std::string out;
  out.reserve(shielded.size());
  for (size_t i = 0; i < shielded.size(); ++i) {
    const int high = i + 2 < shielded.size() ? HexDigitValue(shielded[i + 1]) : -1;
    const int low = i + 2 < shielded.size() ? HexDigitValue(shielded[i + 2]) : -1;
    if (shielded[i] == '%' && high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += shielded[i];
    }
  }
  return out;
}

// A redirect's reference with everything after its scheme and authority shielded; the
// authority (host and port) stays as written, for curl to read.
std::string ShieldedReference(std::string_view reference) {
  // A scheme is a letter, then letters, digits, "+", "-" and ".", then ":".
  auto inScheme = [](char c, bool first) {
    const char lower = AsciiLower(c);
    return (lower >= 'a' && lower <= 'z') ||
           (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
  };
  size_t i = 0;
  while (i < reference.size() && inScheme(reference[i], i == 0)) ++i;
  size_t rest = (i > 0 && i < reference.size() && reference[i] == ':') ? i + 1 : 0;
  if (reference.substr(rest, 2) == "//") {
    rest = std::min(reference.find_first_of("/?#", rest + 2), reference.size());
  }
  std::string out(reference.substr(0, rest));
  AppendShielded(out, reference.substr(rest));
  return out;
}

}  // namespace

// One part of a parsed URL; nothing when the part is missing or the call fails.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* out = nullptr;
  if (curl_url_get(url, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string value(out);
  curl_free(out);
  return value;
}

// "scheme://host:port/", checked by curl's own URL parser; nothing for a malformed host.
std::optional<std::string> OriginUrl(const std::string& scheme, const std::string& host,
                                     int32_t port, unsigned int getFlags) {
  if (host.empty() || HasZeroByte(host)) return std::nullopt;
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  const std::string portText = std::to_string(port);
  if (curl_url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return UrlPart(url.get(), CURLUPART_URL, getFlags);
}

// The request target: the path as given, with blanks and control characters percent-encoded.
std::string EncodeTarget(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsBlankOrControl(byte)) {
      AppendPercentEscape(out, byte);
    } else {
      out += c;
    }
  }
  if (out.empty()) out.push_back('/');
  return out;
}

int64_t AnnouncedLength(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18) return -1;
  int64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

int64_t DecodedFloor() { return decodedFloor.load(); }

std::unique_ptr<Transfer> Transfer::Start(const Plan& plan, const InternetRoot::State& root,
                                          const Timeouts& timeouts, const Bounds& bounds,
                                          bool mayRedirect) {
  const std::optional<std::string> url = OriginUrl(plan.scheme, plan.host, plan.port);
  if (!url) return nullptr;
  std::unique_ptr<Transfer> t(new Transfer);
  t->multi_.reset(curl_multi_init());
  t->easy_.reset(curl_easy_init());
  t->share_ = ConnectionPool::Instance().Acquire();
  t->headers_ = BuildHeaderList(plan.headers);
  t->proxyHeaders_.reset(curl_slist_append(nullptr, "Proxy-Connection:"));
  if (!t->multi_ || !t->easy_ || !t->headers_ || !t->proxyHeaders_) return nullptr;
  t->url_ = *url;
  t->body_ = plan.body;
  t->mayRedirect_ = mayRedirect;
  t->bounds_ = bounds;
  t->decode_ = plan.decode;
  t->hasCredentials_ = !plan.user.empty() || !plan.password.empty();
  t->bodiless_ = plan.method == "HEAD" && plan.body.empty();
  t->timeouts_ = {Capped(timeouts.connect), Capped(timeouts.send), Capped(timeouts.receive)};

  const std::string proxy = root.ProxyFor(plan.scheme, plan.host);
  t->target_ = plan.target;
  const bool httpProxy = !proxy.empty() && !StartsWithIgnoringAsciiCase(proxy, "socks");
  if (httpProxy && plan.scheme == "http") {
    // A proxy is asked for the whole address.
    const std::optional<std::string> origin =
        OriginUrl(plan.scheme, plan.host, plan.port, CURLU_NO_DEFAULT_PORT);
    if (!origin) return nullptr;
    t->target_ = origin->substr(0, origin->size() - 1) + plan.target;
  }

  CURL* e = t->easy_.get();
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, t->url_.c_str());
  set(CURLOPT_REQUEST_TARGET, t->target_.c_str());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION,
      static_cast<long>(plan.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  set(CURLOPT_HTTPHEADER, t->headers_.get());
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_PROXYHEADER, t->proxyHeaders_.get());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, proxy.empty() ? "*" : "");
  if (!root.userAgent.empty()) set(CURLOPT_USERAGENT, root.userAgent.c_str());
  if (t->share_) set(CURLOPT_SHARE, t->share_);
  set(CURLOPT_MAXAGE_CONN, static_cast<long>((ConnectionPool::Instance().idleMs() + 999) / 1000));
  if (!plan.user.empty() || !plan.password.empty()) {
    set(CURLOPT_USERNAME, plan.user.c_str());
    set(CURLOPT_PASSWORD, plan.password.c_str());
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->timeouts_.connect));
  set(CURLOPT_BUFFERSIZE, plan.decode ? kDecodingReadBytes : kCurlBufferBytes);
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, t.get());
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, t.get());
  if (!t->body_.empty()) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body_.size()));
    set(CURLOPT_POSTFIELDS, t->body_.data());
    if (plan.method != "POST") set(CURLOPT_CUSTOMREQUEST, plan.method.c_str());
  } else if (plan.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (plan.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, plan.method.c_str());
  }
  if (!ok) return nullptr;
  if (curl_multi_setopt(t->multi_.get(), CURLMOPT_MAXCONNECTS, kPoolSize) != CURLM_OK ||
      curl_multi_add_handle(t->multi_.get(), e) != CURLM_OK) {
    return nullptr;
  }
  t->attached_ = true;
  return t;
}

bool FollowRedirect(Plan& plan, int32_t status, const std::string& location) {
  const std::optional<std::string> origin = OriginUrl(plan.scheme, plan.host, plan.port);
  if (!origin || HasZeroByte(location)) return false;
  UrlHandle url(curl_url());
  if (!url) return false;
  // A reference that is only a fragment names the same target (curl would drop its last segment).
  const std::string reference = location.starts_with('#') ? std::string() : location;
  std::string base = origin->substr(0, origin->size() - 1);
  AppendShielded(base, plan.target);
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) !=
      CURLUE_OK) {
    return false;
  }
  if (!reference.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, ShieldedReference(reference).c_str(),
                   CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME).value_or("");
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), AsciiLower<char>);
  const std::optional<std::string> host = UrlPart(url.get(), CURLUPART_HOST);
  const std::optional<std::string> port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string path = UrlPart(url.get(), CURLUPART_PATH).value_or("/");
  const std::optional<std::string> query = UrlPart(url.get(), CURLUPART_QUERY);
  if ((scheme != "http" && scheme != "https") || !host || !port) return false;
  const int32_t portNumber = std::atoi(port->c_str());
  // Credentials go only to the origin they were written for: not to another scheme, host or
  // port, and not back to it after that.
  if (scheme != plan.scheme || !EqualsIgnoringAsciiCase(*host, plan.host) ||
      portNumber != plan.port) {
    plan.user.clear();
    plan.password.clear();
  }
  plan.scheme = scheme;
  plan.host = *host;
  plan.port = portNumber;
  // The same rule as for the first target: the bytes as written, blanks and controls escaped.
  plan.target = EncodeTarget(Unshield(query ? path + "?" + *query : path));
  const bool toGet =
      (status == 303 && plan.method != "HEAD") ||
      ((status == 301 || status == 302) && EqualsIgnoringAsciiCase(plan.method, "POST"));
  if (toGet) {
    plan.method = "GET";
    plan.body.clear();
    plan.headers = WithoutBodyHeaders(plan.headers);
  }
  return true;
}

void SetDecodedFloorForTesting(int64_t bytes) {
  decodedFloor.store(bytes != 0 ? bytes : kDecodedFloor);
}

}  // namespace pagewick::platform
