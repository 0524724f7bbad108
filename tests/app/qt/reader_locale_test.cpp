// The application takes the reader's locale from the environment when it starts; numbers in
// pages and headers still read with "." as the decimal point. ctest runs this a second time
// with LANG=de_DE.UTF-8, whose decimal point is a comma, and says so through
// PAGEWICK_EXPECT_DECIMAL_POINT.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "text/text.h"

namespace pagewick {
namespace {

TEST(ReaderLocale, NumbersReadWithAPointWhateverTheApplicationsLocale) {
  if (const char* expected = std::getenv("PAGEWICK_EXPECT_DECIMAL_POINT")) {
    ASSERT_STREQ(std::localeconv()->decimal_point, expected);
  }
  EXPECT_DOUBLE_EQ(TextToNumber("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(TextToNumber("-1.5e2"), -150);
}

}  // namespace
}  // namespace pagewick
