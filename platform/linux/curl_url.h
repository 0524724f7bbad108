// Addresses on libcurl's URL parser: the split of an address (CrackUrl, platform/inet.h), the
// origin and request target of a step, and the step after a redirect.
//   EncodeTarget("/a b") -> "/a%20b"
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagewick::platform {

struct Plan;

// libcurl's global set-up, done on the first call (a root's opening or an address's split);
// false when libcurl cannot start.
bool GlobalInit();

// One part of a parsed URL; nothing when the part is missing or the call fails.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0);

// "scheme://host:port/", checked by curl's own URL parser; nothing for a malformed host.
std::optional<std::string> OriginUrl(const std::string& scheme, const std::string& host,
                                     int32_t port, unsigned int getFlags = 0);

// The request target: the path as given, with blanks and control characters percent-encoded.
std::string EncodeTarget(std::string_view path);

// Turns plan into the next step after a redirect answer (status) to location; false when it
// cannot be followed.
bool FollowRedirect(Plan& plan, int32_t status, const std::string& location);

}  // namespace pagewick::platform
