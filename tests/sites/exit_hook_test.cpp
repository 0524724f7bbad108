// The program's start and end around the texts the site B handlers share.
#include <gtest/gtest.h>

#include "sites/handlers.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

TEST(ExitHook, ReleasesBothTexts) {
  CurrentBookInfo = "青石巷"_gbk;
  CurrentDownloadUrl = Text("http://127.0.0.1/down/1001.txt");
  ExitHook();
  EXPECT_TRUE(CurrentBookInfo.empty());
  EXPECT_TRUE(CurrentDownloadUrl.empty());
  ExitHook();  // none left: nothing to release
  EXPECT_EQ(StartupRoutine(), 0);
}

}  // namespace
}  // namespace pagewick
