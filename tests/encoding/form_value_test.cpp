/*
 * Checks EncodeFormValue against a table: letters, digits and -_.* pass through, a space becomes
 * +, every other byte, GBK ones included, becomes uppercase %XX, and empty stays empty.
 */
#include "encoding/form_value.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace pagewick {
namespace {

TEST(EncodeFormValue, EncodesAsABrowserSubmitsAGbkForm) {
  struct Case {
    Text value;
    const char* expected;
  } cases[] = {
      {"abcXYZ019-_.*", "abcXYZ019-_.*"}, {"a b", "a+b"},   {"&=+%#", "%26%3D%2B%25%23"},
      {"小说"_gbk, "%D0%A1%CB%B5"},       {"~/", "%7E%2F"}, {Text(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(EncodeFormValue(c.value), Text(c.expected));
  }
}

}  // namespace
}  // namespace pagewick
