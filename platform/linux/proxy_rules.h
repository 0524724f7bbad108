// Which proxy a libcurl request goes through: the caller's proxy list, or the usual
// environment variables.
#pragma once

#include <string>
#include <string_view>

namespace pagewick::platform {

// The server for scheme in a proxy list such as "http=p:1 https=q:2" or "p:1"; "" for none.
std::string ProxyFromList(std::string_view list, std::string_view scheme);

// The proxy the usual environment variables name for scheme and host; "" for none. As with
// curl, the upper-case HTTP_PROXY is not read.
std::string ProxyFromEnvironment(std::string_view scheme, std::string_view host);

}  // namespace pagewick::platform
