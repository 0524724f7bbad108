/*
 * Sends one HTTP/1.1 request, GET or POST, and returns its body as text. Each call opens its own
 * root handle, either direct or through an http proxy, then a connection, then a request with
 * reload and timeouts. Missing Accept, Referer and Accept-Language headers are added. The body is
 * read in 512-byte pieces with the event pump running between them. When the caller passes method
 * or header variables, they are rewritten in place with what was sent, and the response headers
 * are copied out after the body.
 */
#include "net/http_request.h"

#include <cstdint>
#include <optional>
#include <string>

#include "net/pump_hook.h"
#include "net/read_body.h"
#include "net/request_limits.h"
#include "net/url.h"
#include "net/user_agent.h"
#include "platform/inet.h"
#include "text/bytes.h"

namespace pagewick {
namespace {

constexpr uint32_t kTimeoutMs = 18000;
constexpr int32_t kReadPiece = 512;
constexpr int32_t kIgnoreCase = 1;

const Text kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

}  // namespace

Text HttpRequest(const Text& address, Text* method, const Text* proxy, Text* requestHeaders,
                 const Text* postData, Text* responseHeaders) {
  using platform::InternetAccess;
  const HandlerHold hold;    // lifted only while the event pump runs
  const Text url = address;  // the caller's variables may share a value with the address

  std::optional<platform::InternetRoot> root =
      proxy != nullptr ? platform::InternetRoot::Open(kUserAgent, InternetAccess::kProxy,
                                                      TextConcat("http=", *proxy).view())
                       : platform::InternetRoot::Open(kUserAgent, InternetAccess::kDirect);
  if (!root) return {};

  auto connection = platform::InternetConnection::Open(*root, UrlHost(url).view(), UrlPort(url));
  if (!connection) return {};

  Text ownMethod;
  Text& verb = method != nullptr ? *method : ownMethod;
  // A method that uppercases to POST is kept as written. Any other, empty included, becomes GET,
  // in the caller's variable too.
  if (TextCompare(TextUpper(verb), "POST") != 0) verb = "GET";

  auto request = platform::InternetRequest::Open(*connection, verb.view(), UrlPath(url).view(),
                                                 "HTTP/1.1", platform::kFlagReload);
  if (!request) return {};
  // Connecting, receiving and sending each get 18 seconds, on top of the overall page deadline.
  request->SetTimeout(platform::InternetTimeout::kConnect, kTimeoutMs);
  request->SetTimeout(platform::InternetTimeout::kReceive, kTimeoutMs);
  request->SetTimeout(platform::InternetTimeout::kSend, kTimeoutMs);
  request->SetDeadline(kPageDeadlineMs);

  Text ownHeaders;
  Text& headers = requestHeaders != nullptr ? *requestHeaders : ownHeaders;
  // Each default is appended only when its name appears nowhere in the headers, ignoring case.
  if (TextFind(headers, "Accept: ", 1, kIgnoreCase) == -1) {
    headers = TextConcat(headers, kDefaultAccept);
  }
  if (TextFind(headers, "Referer: ", 1, kIgnoreCase) == -1) {
    headers = TextConcat(headers, "Referer: ", url, "\r\n");
  }
  if (TextFind(headers, "Accept-Language: ", 1, kIgnoreCase) == -1) {
    headers = TextConcat(headers, "Accept-Language: zh-cn\r\n");
  }

  const Text data = postData != nullptr ? *postData : Text();
  // Only a non-GET verb sends the data, so postData is dropped for GET.
  if (TextCompare(verb, "GET") == 0) {
    request->Send(headers.view(), {});
  } else {
    // Content headers are added only for a non-empty body, with Content-Length taken from
    // TextLength of the data.
    if (!data.empty()) {
      headers = TextConcat(headers, "Content-Type: application/x-www-form-urlencoded\r\n",
                           "Content-Length: ", NumberToText(TextLength(data)), "\r\n");
    }
    request->Send(headers.view(), data.view());
  }

  // Passing RunEventPump lets events run between the 512-byte reads.
  ByteBuffer body = ReadWholeBody(*request, kReadPiece, RunEventPump);

  // Read after the body; absent headers give an empty Text.
  if (responseHeaders != nullptr) {
    *responseHeaders = Text(request->RawHeaders().value_or(std::string()));
  }
  return Text(body.Release());  // up to the first zero byte, as BytesToText gives it
}

}  // namespace pagewick
