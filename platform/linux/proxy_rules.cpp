/*
 * Picks a request's proxy from a caller's list of scheme=server entries or from the proxy
 * environment variables, whose no_proxy list can turn it off for a host; ProxyFromEnvironment goes
 * through Environment and Bypassed, while ProxyFromList stands alone.
 */
#include "platform/linux/proxy_rules.h"

#include <cstdlib>

#include "platform/ascii.h"

namespace pagewick::platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty both give "", so callers fall through to the next name.
  return value ? value : "";
}

// Whether host is named in a no_proxy list: "*", or a name that host equals or ends in.
bool Bypassed(std::string_view host, std::string_view list) {
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of(", \t", at);
    std::string_view entry = list.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? list.size() : end + 1;
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    // After the dots go, ".example.com" acts as "example.com"; empty entries between separators
    // are skipped.
    if (entry.empty()) continue;
    if (EqualsIgnoringAsciiCase(host, entry)) return true;
    // A suffix matches only after a dot: "a.example.com" matches "example.com", while
    // "badexample.com" does not.
    if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        EqualsIgnoringAsciiCase(host.substr(host.size() - entry.size()), entry)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  std::string bare;
  bool haveBare = false;
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of(" \t;", at);
    const std::string_view entry = list.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? list.size() : end + 1;
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      // Only the first bare entry is kept, as the fallback, and a matching scheme= entry anywhere
      // wins: "p:1 https=q:2" gives "q:2" for https and "p:1" for http.
      if (!haveBare) bare = std::string(entry);
      haveBare = true;
    } else if (EqualsIgnoringAsciiCase(entry.substr(0, eq), scheme)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return bare;
}

std::string ProxyFromEnvironment(std::string_view scheme, std::string_view host) {
  std::string proxy;
  if (scheme == "https") {
    proxy = Environment("https_proxy");
    if (proxy.empty()) proxy = Environment("HTTPS_PROXY");
  } else {
    proxy = Environment("http_proxy");
  }
  if (proxy.empty()) proxy = Environment("all_proxy");
  if (proxy.empty()) proxy = Environment("ALL_PROXY");
  // no_proxy is read only once a proxy was found.
  if (proxy.empty()) return proxy;
  std::string bypass = Environment("no_proxy");
  if (bypass.empty()) bypass = Environment("NO_PROXY");
  return Bypassed(host, bypass) ? std::string() : proxy;
}

}  // namespace pagewick::platform
