// Slow and broken sites for the loopback recorder (raw_http_server.h): scripts that answer as a
// bad network or a bad server would. Each one ends when the client gives up (closes the
// connection) or the server stops, so a test ends whatever the client does.
//
//   RawHttpServer server(Trickle("", "HTTP/1.1 200 OK\r\n\r\n", 10ms));  // a byte every 10 ms
//   RawHttpServer server(Announcing("1000000000000000000000000000000", "short"));
#pragma once

#include <chrono>
#include <string>

#include "tests/support/raw_http_server.h"

namespace pagewick::testing {

// Sends atOnce, then trickled one byte per interval, then "x" bytes one per interval for as long
// as the client stays.
RawHttpServer::Script Trickle(std::string atOnce, std::string trickled,
                              std::chrono::milliseconds interval);

// Takes the request and answers nothing.
RawHttpServer::Script Silent();

// A 200 answer without a Content-Length whose body never ends: filler as fast as the client
// reads.
RawHttpServer::Script Endless();

// A 200 answer whose head announces contentLength (any text, absurd numbers included; none when
// empty), then body, then the end of the connection.
RawHttpServer::Script Announcing(std::string contentLength, std::string body);

}  // namespace pagewick::testing
