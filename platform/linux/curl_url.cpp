#include "platform/linux/curl_url.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/inet.h"
#include "platform/linux/curl_handles.h"
#include "platform/linux/curl_text.h"
#include "platform/linux/curl_transfer.h"

namespace pagewick::platform {
namespace {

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

bool GlobalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* out = nullptr;
  if (curl_url_get(url, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string value(out);
  curl_free(out);
  return value;
}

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

std::optional<UrlParts> CrackUrl(std::string_view address) {
  if (address.empty() || HasZeroByte(address) || !GlobalInit()) return std::nullopt;
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = UrlPart(url.get(), CURLUPART_SCHEME).value_or("");
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(), AsciiLower<char>);
  parts.host = UrlPart(url.get(), CURLUPART_HOST).value_or("");
  parts.port =
      std::atoi(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("0").c_str());
  parts.user = UrlPart(url.get(), CURLUPART_USER).value_or("");
  parts.password = UrlPart(url.get(), CURLUPART_PASSWORD).value_or("");
  parts.path = UrlPart(url.get(), CURLUPART_PATH).value_or("/");
  if (const auto query = UrlPart(url.get(), CURLUPART_QUERY)) parts.path += "?" + *query;
  if (const auto fragment = UrlPart(url.get(), CURLUPART_FRAGMENT)) parts.path += "#" + *fragment;
  // The buffers of the split hold the terminating zero as well.
  if (parts.scheme.empty() || parts.host.empty() || parts.host.size() >= 256 ||
      parts.path.size() >= 2048 || parts.user.size() >= 128 || parts.password.size() >= 128) {
    return std::nullopt;
  }
  return parts;
}

}  // namespace pagewick::platform
