// What the net tests expect of every request: the agent line and the Host line.
#pragma once

#include <string>

#include "tests/support/raw_http_server.h"

namespace pagewick::testing {

inline constexpr char kAgentLine[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

inline std::string HostLine(const RawHttpServer& server) {
  return "Host: 127.0.0.1:" + std::to_string(server.port());
}

}  // namespace pagewick::testing
