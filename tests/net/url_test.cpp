#include "net/url.h"

#include <gtest/gtest.h>

namespace pagewick {
namespace {

struct UrlRow {
  const char* address;
  const char* host;
  int32_t port;
  const char* path;
};

TEST(Url, SplitsEveryKindOfAddress) {
  const UrlRow rows[] = {
      {"http://example.com/search.php?key=abc", "example.com", 80, "/search.php?key=abc"},
      {"http://example.com", "example.com", 80, "/"},
      {"http://example.com/", "example.com", 80, "/"},
      {"http://Example.COM:8080/Dir/Page.html", "example.com", 8080, "/Dir/Page.html"},
      {"HTTP://EXAMPLE.COM/A", "example.com", 80, "/A"},
      {"example.com/a/b", "example.com", 80, "/a/b"},
      {"example.com", "example.com", 80, "/"},
      {"example.com:81/x", "example.com", 81, "/x"},
      {"https://example.com/a", "https", 0, "//example.com/a"},
      {"ftp://example.com/a", "ftp", 0, "//example.com/a"},
      {"http://example.com:/x", "example.com", 0, "/x"},
      {"http://example.com:abc/a", "example.com", 0, "/a"},
      {"http://example.com:8080.9/a", "example.com", 8080, "/a"},
      {"http://example.com?q=/x", "example.com?q=", 80, "/x"},
      {"http://example.com?q=1", "example.com?q=1", 80, "/"},
      {"/a/b", "", 80, "/a/b"},
      {"", "", 80, "/"},
      {"http://", "", 80, "//"},
      {"http:///x", "", 80, "///x"},
      {"http://h/p", "h", 80, "//h/p"},
      // A user name ends the host at its ":"; the password's leading number is the port.
      {"http://user:pass@example.com/a", "user", 0, "/a"},
      {"http://user:12ab@example.com/a", "user", 12, "/a"},
      // No range test on the port, either way.
      {"http://example.com:-5/a", "example.com", -5, "/a"},
      {"http://example.com:70000/a", "example.com", 70000, "/a"},
      {"http://example.com:99999999999/a", "example.com", 2147483647, "/a"},
      // The path keeps its letter case, query, fragment and escapes.
      {"http://EX.com/A%20b?Q=1#F", "ex.com", 80, "/A%20b?Q=1#F"},
  };
  for (const UrlRow& row : rows) {
    SCOPED_TRACE(row.address);
    const Text address(row.address);
    EXPECT_EQ(UrlHost(address), Text(row.host));
    EXPECT_EQ(UrlPort(address), row.port);
    EXPECT_EQ(UrlPath(address), Text(row.path));
    EXPECT_EQ(address, Text(row.address));  // never changed
  }
}

TEST(Url, GbkBytesInTheQueryPassUnchanged) {
  // 小说 in GBK is D0 A1 CB B5; the 0x5C-free bytes and the "/" inside the query stay put.
  const Text address("http://Bxwx.example/s.php?key=\xD0\xA1\xCB\xB5&x=/y");
  EXPECT_EQ(UrlHost(address), Text("bxwx.example"));
  EXPECT_EQ(UrlPath(address), Text("/s.php?key=\xD0\xA1\xCB\xB5&x=/y"));
}

}  // namespace
}  // namespace pagewick
