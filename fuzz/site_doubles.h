// What the site handler targets put in place of the network: link-time doubles of FetchPage,
// HttpRequest and DownloadToFile (site_doubles.cpp defines them, so net/'s own definitions are
// never linked in) that answer from a script of pages and record every call. The window's place
// is taken by the tests' scripted desk (tests/support/scripted_desk.h).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "text/text.h"

namespace pagewick::fuzz {

struct NetworkCall {
  enum Kind { kFetchPage, kHttpRequest, kDownloadToFile } kind;
  std::string address;
  std::string method;    // HttpRequest: the method given ("" when left out)
  std::string postData;  // HttpRequest: the body given
  std::string filePath;  // DownloadToFile: the path it was asked to save to
};

// The pages that FetchPage and HttpRequest give, in the order of the calls (the empty page once
// they run out), the status DownloadToFile gives, and the calls made.
struct NetworkScript {
  std::deque<std::string> pages;
  int32_t downloadStatus = 0;
  std::vector<NetworkCall> calls;
};

// The script the doubles read; each fuzz input sets it afresh.
NetworkScript& Network();

}  // namespace pagewick::fuzz
