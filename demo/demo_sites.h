// Demo sites: both novel sites, served on 127.0.0.1 from a small catalogue of sample books, for
// the tests and for the demo. Site A answers its search in UTF-8 with percent escapes; site B
// answers its query and its form in GBK, with book pages that carry the script variable, and
// with its rate-limit notice when told to. Every request is kept byte for byte.
//
// By default all five host names of the program point at host() ("127.0.0.1:port"), and the
// sites tell their services apart by path. Built with kOnePerHost, the sites listen on five
// ports of 127.0.0.1, one for each host value, and write each name where the real sites write
// it; every request records the name it came in on, so a test sees which host an address used.
// The sites are scripts of the tests' loopback server (tests/support/raw_http_server.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"

namespace pagewick::demo {

struct SampleBook {
  std::string id;         // site A's book number and site B's article number
  std::string titleUtf8;  // as the sites show it
  std::string authorUtf8;
  std::string textGbk;  // the book file, exactly as the sites serve it
};

// The catalogue of sample books, our own short texts, plus one of `largeBytes` when asked for.
std::vector<SampleBook> SampleCatalogue(size_t largeBytes = 0);

// The host names the pages use, one for each of the program's host values.
struct HostNames {
  std::string siteASearch;
  std::string siteADownload;
  std::string siteAImage;
  std::string siteABook;
  std::string siteB;
};

struct RecordedRequest {
  std::string host;    // the host name whose port the request came in on
  std::string raw;     // request line, header lines and body, as received
  std::string method;  // "GET", "POST"
  std::string target;  // the request target as sent
  std::string body;
};

class DemoSites {
 public:
  enum class Listeners { kOne, kOnePerHost };
  // How the results table links to a book page.
  enum class ResultLinks { kFromRoot, kAbsolute, kRelative };  // "/b..", "http://host/b..", "b.."

  // Serves on 127.0.0.1:port; port 0 picks a free one. With kOnePerHost, port is the search
  // host's and the other four take free ones. Throws std::runtime_error("cannot listen on
  // 127.0.0.1:<port> (<reason>)") when a port cannot be had.
  explicit DemoSites(uint16_t port = 0, std::vector<SampleBook> books = SampleCatalogue(),
                     Listeners listeners = Listeners::kOne);

  uint16_t port() const { return server_.port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  HostNames hosts() const;

  // While set, site B answers every search with its rate-limit notice.
  void SetRateLimited(bool limited) { rateLimited_ = limited; }
  // While set, every answer is an empty 200 response.
  void SetSilent(bool silent) { silent_ = silent; }
  // While set, site B's book pages answer 404.
  void SetBookPagesGone(bool gone) { bookPagesGone_ = gone; }
  // The form of the results table's links to book pages; kFromRoot until told otherwise.
  void SetResultLinks(ResultLinks links) { resultLinks_ = links; }

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();

 private:
  // "127.0.0.1:port" of the listener's port; the first one's where there is no such listener.
  std::string HostOf(size_t listener) const;
  RecordedRequest Received(const testing::RecordedRequest& received) const;
  std::string Answer(const RecordedRequest& request) const;

  std::vector<SampleBook> books_;
  std::atomic<bool> rateLimited_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> bookPagesGone_{false};
  std::atomic<ResultLinks> resultLinks_{ResultLinks::kFromRoot};
  testing::RawHttpServer server_;  // last: it serves from the members above from the start
};

}  // namespace pagewick::demo
