#include "sites/links.h"

#include <gtest/gtest.h>

namespace pagewick {
namespace {

TEST(LinkAddress, AbsoluteAsItStandsRelativeJoinedWithOneSlash) {
  struct Case {
    const char* link;
    const char* address;
  } cases[] = {
      {"/binfo/1.htm", "http://h:81/binfo/1.htm"},  // from the root: as the site always had it
      {"//x/1.htm", "http://h:81//x/1.htm"},
      {"binfo/1.htm", "http://h:81/binfo/1.htm"},
      {"1.htm?a=/b", "http://h:81/1.htm?a=/b"},
      {"http://other/binfo/1.htm", "http://other/binfo/1.htm"},
      {"https://other/binfo/1.htm", "https://other/binfo/1.htm"},
      {"HTTP://other/1.htm", "HTTP://other/1.htm"},
      {"http:relative", "http://h:81/http:relative"},
      {"", "http://h:81"},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT_EQ, so the trace names the link that failed.
    SCOPED_TRACE(c.link);
    EXPECT_EQ(LinkAddress("h:81", c.link), Text(c.address));
  }
}

}  // namespace
}  // namespace pagewick
