/*
 * Fetches whole pages and downloads files through the platform internet layer. FetchPage splits
 * the address, reuses one root handle opened on first need, opens a connection and a GET request
 * with reload and no-cache-write flags, sends it, and passes the request to ReadWholeBody with a
 * piece size taken from Content-Length. DownloadToFile hands the address, a UTF-8 path and the
 * program's limits to the platform download. Both keep a HandlerHold for their whole run.
 */
#include "net/fetch.h"

#include <cmath>
#include <optional>
#include <string>

#include "net/pump_hook.h"
#include "net/read_body.h"
#include "net/request_limits.h"
#include "net/user_agent.h"
#include "platform/inet.h"
#include "platform/inet_download.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

constexpr int32_t kLargestPiece = 102400;
constexpr int32_t kPieceWithoutLength = 10240;

// The page fetch's root handle, from the first fetch to the end of the program.
std::optional<platform::InternetRoot>& FetchRoot() {
  static std::optional<platform::InternetRoot> root;
  return root;
}

}  // namespace

// The parsed length is truncated, and NaN or anything below 1 fails the first test. Example: "99"
// gives 99 and returns 100; any value of 102399 or more returns the cap of 102400.
int32_t FetchReadPieceSize(const Text& contentLength) {
  const double length = std::trunc(TextToNumber(contentLength));
  if (!(length >= 1)) return kPieceWithoutLength;
  if (length >= kLargestPiece - 1) return kLargestPiece;
  return static_cast<int32_t>(length) + 1;
}

ByteBuffer FetchPage(const Text& address) {
  using platform::InternetAccess;
  const HandlerHold hold;  // runs no events of its own: no handler starts inside it
  if (address.empty()) return {};
  const std::optional<platform::UrlParts> parts = platform::CrackUrl(address.view());
  if (!parts) return {};
  uint32_t flags = platform::kFlagReload | platform::kFlagNoCacheWrite;
  if (parts->scheme == "https") {
    flags |= platform::kFlagSecure;
  } else if (parts->scheme != "http") {
    return {};
  }

  std::optional<platform::InternetRoot>& root = FetchRoot();
  // A failed open leaves root empty, so the next fetch tries again.
  if (!root) {
    root = platform::InternetRoot::Open(kUserAgent, InternetAccess::kDirect);
    if (!root) return {};
  }
  auto connection = platform::InternetConnection::Open(*root, parts->host, parts->port, parts->user,
                                                       parts->password);
  if (!connection) return {};
  // The root is switched to preconfigured access once this connection is open; the first open used
  // direct access.
  root->SetAccess(InternetAccess::kPreconfigured);

  // Cuts at the fragment: "/page.html#part" becomes "/page.html", and a path without "#" stays
  // whole because find gives npos.
  const std::string path = parts->path.substr(0, parts->path.find('#'));
  auto request = platform::InternetRequest::Open(*connection, "GET", path, "HTTP/1.0", flags);
  if (!request) return {};
  request->SetDeadline(kPageDeadlineMs);
  if (!request->Send("Accept: */*\r\n\r\n", {})) return {};

  const Text contentLength(request->ContentLength().value_or(std::string()));
  return ReadWholeBody(*request, FetchReadPieceSize(contentLength));
}

int32_t DownloadToFile(const Text& address, const Text& filePath) {
  const HandlerHold hold;
  return platform::DownloadAndReplaceFile(address.view(), TextToUtf8(filePath), kUserAgent,
                                          kDownloadLowSpeedBytes, kDownloadLowSpeedWindowMs);
}

}  // namespace pagewick
