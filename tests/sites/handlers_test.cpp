/*
 * Runs the three search handlers against the demo sites, one listener per host. A ScriptedDesk
 * stands in for the window: it supplies the typed book name, answers the Yes/No question and
 * records every message with its flags and title. SetUp points the host table at the demo sites,
 * gives each test a run directory of its own and empties the two shared globals. Each test then
 * checks the messages shown, the requests the sites recorded, the files saved and what site B's
 * handlers left in CurrentBookInfo and CurrentDownloadUrl.
 */
#include "sites/handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "demo/demo_sites.h"
#include "sites/hosts.h"
#include "tests/support/files.h"
#include "tests/support/scripted_desk.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScriptedDesk;

// Message texts as the handlers show them; the two success texts differ only in the trailing "!"
// between site A and site B.
const char kNetworkError[] = "网络连接错误，请检查后重试！";
const char kRateLimit[] = "错误原因：对不起，两次搜索的间隔时间不得少于 18 秒";
const char kSavedA[] = "下载成功,请在文件目录中寻找!";
const char kSavedB[] = "下载成功,请在文件目录中寻找";
const char kFailed[] = "下载失败，请检查后重试！";

// Builds the not-found message around the name, so it can be checked against a name the desk has
// changed.
std::string NotFound(const std::string& name) {
  return "很抱歉，没有找到与" + name + "有关的电子书";
}

struct Handler {
  const char* name;
  void (*run)();
};
// Site A's handler comes first and site B's two after it; later tests pick entries 1 and 2 by
// index for site B alone.
const Handler kHandlers[] = {
    {"feiku", FeikuSearch}, {"bxwx", BxwxTableSearch}, {"bxwx1", BxwxFormSearch}};

class HandlersTest : public ::testing::Test {
 protected:
  // Setup runs in this order: hosts first, then a directory named by process id and test name,
  // cleared of leftovers before it is created, and only then the desk and the emptied globals.
  void SetUp() override {
    UseHostsOf(sites_);
    runDirectory_ = fs::temp_directory_path() /
                    ("pagewick-sites-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(runDirectory_);
    fs::create_directories(runDirectory_);
    desk_.SetRunDirectory(runDirectory_.string());
    SetDesk(&desk_);
    CurrentBookInfo = Text();
    CurrentDownloadUrl = Text();
  }
  void TearDown() override {
    // The desk is unhooked before its directory is deleted, so no handler is left pointing at a
    // removed folder.
    SetDesk(nullptr);
    fs::remove_all(runDirectory_);
  }

  // Each host value its own name, so that an address built on the wrong one is seen.
  static void UseHostsOf(const demo::DemoSites& sites) {
    // SetHosts takes five names in this order: site A's search, download, image and book hosts,
    // then site B.
    const demo::HostNames names = sites.hosts();
    SetHosts({Text(names.siteASearch), Text(names.siteADownload), Text(names.siteAImage),
              Text(names.siteABook), Text(names.siteB)});
  }

  // A new desk for the next click, saving into the run directory unless told otherwise.
  void FreshDesk(const std::string& book, const fs::path& folder = {}) {
    // Reassigning desk_ drops earlier answers and shown messages while the pointer given to
    // SetDesk stays valid, because it is the same object.
    desk_ = ScriptedDesk();
    desk_.SetRunDirectory((folder.empty() ? runDirectory_ : folder).string());
    desk_.SetBook(book);
  }

  // Throws logic_error for an unknown id rather than returning a dangling reference.
  const demo::SampleBook& Book(const std::string& id) const {
    for (const demo::SampleBook& book : catalogue_) {
      if (book.id == id) return book;
    }
    throw std::logic_error("no such book");
  }
  std::vector<fs::path> SavedFiles() const {
    std::vector<fs::path> files;
    // Only the top level of the run directory is listed; a file written elsewhere would not
    // appear.
    for (const auto& entry : fs::directory_iterator(runDirectory_)) files.push_back(entry.path());
    return files;
  }
  // Globals as UTF-8, for readable comparisons.
  static std::string Info() { return TextToUtf8(CurrentBookInfo); }
  static std::string Url() { return TextToUtf8(CurrentDownloadUrl); }

  // Members are built in declaration order: catalogue_ must exist before sites_ is constructed
  // from it, and names_ reads the hosts of the already built sites_.
  std::vector<demo::SampleBook> catalogue_ = demo::SampleCatalogue();
  demo::DemoSites sites_{0, catalogue_, demo::DemoSites::Listeners::kOnePerHost};
  const demo::HostNames names_ = sites_.hosts();
  ScriptedDesk desk_;
  fs::path runDirectory_;
};

TEST_F(HandlersTest, PlaceholderOrEmptyEntryDoesNothing) {
  for (const Handler& handler : kHandlers) {
    // The placeholder prompt and an empty entry both return before any request or message.
    for (const char* entry : {"请输入小说名字", ""}) {
      SCOPED_TRACE(std::string(handler.name) + " with '" + entry + "'");
      desk_.SetBook(entry);
      handler.run();
      EXPECT_TRUE(sites_.Requests().empty());
      EXPECT_TRUE(desk_.shown().empty());
    }
  }
}

TEST_F(HandlersTest, FeikuFindsConfirmsAndSavesTheBookAsServed) {
  desk_.SetBook("青石巷");
  desk_.AnswerNext(kResultYes);
  FeikuSearch();

  ASSERT_EQ(desk_.shown().size(), 2u);
  EXPECT_EQ(desk_.shown()[0].Utf8(), "沈知秋 - 青石巷.txt");
  // The confirmation is a Yes/No question; the flags are compared as the handler passes them to
  // the desk.
  EXPECT_EQ(desk_.shown()[0].flags, 4100);
  EXPECT_EQ(desk_.shown()[0].TitleUtf8(), "是否下载");
  EXPECT_EQ(desk_.shown()[1].Utf8(), kSavedA);
  EXPECT_EQ(desk_.shown()[1].flags, 4096);
  // The saved file holds the GBK bytes exactly as the download service served them, with no
  // conversion.
  EXPECT_EQ(ReadFile(runDirectory_ / "沈知秋 - 青石巷.txt"), Book("1001").textGbk);
  // The name goes out as percent-escaped UTF-8; the file comes from the download service.
  const auto requests = sites_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/s/?SearchKey=%E9%9D%92%E7%9F%B3%E5%B7%B7&c=1");
  EXPECT_EQ(requests[0].host, names_.siteASearch);
  // The search goes out as HTTP/1.0.
  EXPECT_NE(requests[0].raw.find(" HTTP/1.0\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].target, "/Txt/1001_full.txt");
  EXPECT_EQ(requests[1].host, names_.siteADownload);
  // Site A leaves the shared globals alone.
  EXPECT_TRUE(CurrentBookInfo.empty());
  EXPECT_TRUE(CurrentDownloadUrl.empty());
}

TEST_F(HandlersTest, TableSearchSummarisesTheFirstRowAndSavesUnderTitleAndField2) {
  desk_.SetBook("星河夜航");
  desk_.AnswerNext(kResultYes);
  BxwxTableSearch();

  ASSERT_EQ(desk_.shown().size(), 2u);
  // The summary joins title, author, size, date and status with CRLF. The size is the GBK text
  // length halved with integer division, followed by "K".
  const std::string summary = "星河夜航\r\n林远舟\r\n" +
                              std::to_string(Book("1002").textGbk.size() / 2) +
                              "K\r\n26-12-01\r\n连载中";
  EXPECT_EQ(desk_.shown()[0].Utf8(), summary);
  EXPECT_EQ(desk_.shown()[0].flags, 4100);
  EXPECT_EQ(desk_.shown()[0].TitleUtf8(), "是否下载");
  EXPECT_EQ(desk_.shown()[1].Utf8(), kSavedB);
  EXPECT_EQ(desk_.shown()[1].flags, 0);
  EXPECT_EQ(ReadFile(runDirectory_ / "星河夜航 - 林远舟.txt"), Book("1002").textGbk);
  EXPECT_EQ(Info(), summary);
  // Site B's handler stores the summary and the book's download address in the shared globals even
  // before the file is saved.
  EXPECT_EQ(Url(), "http://" + names_.siteB + "/down/1002.txt");

  const auto requests = sites_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Unlike site A, site B receives the name percent-escaped as GBK in the query.
  EXPECT_EQ(
      requests[0].target,
      "/modules/article/searchh.php?searchtype=articlename&searchkey=%D0%C7%BA%D3%D2%B9%BA%BD");
  EXPECT_EQ(requests[1].target, "/binfo/1002.htm");
  EXPECT_EQ(requests[2].target, "/down/1002.txt");
  for (const demo::RecordedRequest& request : requests) EXPECT_EQ(request.host, names_.siteB);
}

// The table may link to the book page from the root, absolutely or relatively; each finds it.
TEST_F(HandlersTest, TableSearchFollowsEveryFormOfTheResultLink) {
  using Links = demo::DemoSites::ResultLinks;
  // For each link form, requests are cleared and a fresh desk is made, so the indices and the
  // two-message count apply to that pass alone.
  for (const Links links : {Links::kFromRoot, Links::kAbsolute, Links::kRelative}) {
    SCOPED_TRACE(static_cast<int>(links));
    sites_.SetResultLinks(links);
    sites_.ClearRequests();
    FreshDesk("星河夜航");
    desk_.AnswerNext(kResultYes);
    BxwxTableSearch();
    ASSERT_EQ(desk_.shown().size(), 2u);
    EXPECT_EQ(desk_.shown()[1].Utf8(), kSavedB);
    const auto requests = sites_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/binfo/1002.htm");
    EXPECT_EQ(requests[1].host, names_.siteB);
    // The saved file is removed so the next pass starts from an empty run directory.
    fs::remove(runDirectory_ / "星河夜航 - 林远舟.txt");
  }
}

// The form search needs only two requests, the POST and the download, because no book page is
// fetched.
TEST_F(HandlersTest, FormSearchPostsTheFormAndSavesUnderTitleAndAuthor) {
  desk_.SetBook("山海小记");
  desk_.AnswerNext(kResultYes);
  BxwxFormSearch();

  ASSERT_EQ(desk_.shown().size(), 2u);
  EXPECT_EQ(desk_.shown()[0].Utf8(), "山海小记 - 佚名");
  EXPECT_EQ(desk_.shown()[0].flags, 4100);
  EXPECT_EQ(desk_.shown()[1].Utf8(), kSavedB);
  EXPECT_EQ(desk_.shown()[1].flags, 0);
  EXPECT_EQ(ReadFile(runDirectory_ / "山海小记 - 佚名.txt"), Book("1003").textGbk);
  EXPECT_EQ(Info(), "山海小记 - 佚名");
  EXPECT_EQ(Url(), "http://" + names_.siteB + "/down/1003.txt");

  const auto requests = sites_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/modules/article/searchh.php");
  // Field order is searchkey, searchtype, submit, and the space in the submit value is sent as
  // "+".
  EXPECT_EQ(requests[0].body,
            "searchkey=%C9%BD%BA%A3%D0%A1%BC%C7&searchtype=articlename&submit=%CB%D1+%CB%F7");
  EXPECT_NE(requests[0].raw.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos);
  for (const demo::RecordedRequest& request : requests) EXPECT_EQ(request.host, names_.siteB);
}

// For each handler the globals are preset to old values, so a replacement by site B's handlers is
// visible.
TEST_F(HandlersTest, NotFoundQuotesTheEntryAsItIsNowAndSiteBReplacesTheGlobals) {
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    CurrentBookInfo = "old info";
    CurrentDownloadUrl = "old url";
    FreshDesk("无此书");
    // From the fourth read of the entry the desk returns another name; the message shows that
    // name, so the handler reads the entry again when it words the message.
    desk_.ChangeBookAfterReads(3, "改过的名字");  // placeholder test, empty test, the name
    handler.run();
    ASSERT_EQ(desk_.shown().size(), 1u);
    EXPECT_EQ(desk_.shown()[0].Utf8(), NotFound("改过的名字"));
    EXPECT_EQ(desk_.shown()[0].flags, 4096);
    EXPECT_TRUE(SavedFiles().empty());
    // Only site B's handlers touch the globals; site A's are checked elsewhere to stay untouched.
    if (handler.run != FeikuSearch) {
      EXPECT_TRUE(CurrentDownloadUrl.empty());
      EXPECT_NE(Info(), "old info");
    }
  }
}

// An empty answer is a network error (every handler), the rate-limit notice wins over the page
// (site B's handlers): each is told once, and the globals stay as they were.
TEST_F(HandlersTest, AnEmptyAnswerOrTheRateLimitNoticeIsToldAndKeepsTheGlobals) {
  // set points at the DemoSites member that switches one fault on or off, so one loop covers both
  // faults.
  struct Case {
    const char* name;
    void (demo::DemoSites::*set)(bool);
    bool siteBOnly;
    const char* message;
    int flags;
  };
  const Case cases[] = {
      {"an empty answer", &demo::DemoSites::SetSilent, false, kNetworkError, 0},
      {"the rate-limit notice", &demo::DemoSites::SetRateLimited, true, kRateLimit, 4096},
  };
  for (const Case& c : cases) {
    (sites_.*c.set)(true);
    for (const Handler& handler : kHandlers) {
      // Site A has no rate-limit notice, so only site B's handlers are run for that case.
      if (c.siteBOnly && handler.run == FeikuSearch) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + handler.name);
      CurrentBookInfo = "old info";
      CurrentDownloadUrl = "old url";
      FreshDesk("青石巷");
      handler.run();
      ASSERT_EQ(desk_.shown().size(), 1u);
      EXPECT_EQ(desk_.shown()[0].Utf8(), c.message);
      // The network error and the rate-limit notice are shown with different flags; both leave the
      // old globals in place.
      EXPECT_EQ(desk_.shown()[0].flags, c.flags);
      EXPECT_EQ(Info(), "old info");
      EXPECT_EQ(Url(), "old url");
    }
    (sites_.*c.set)(false);
  }
}

TEST_F(HandlersTest, NoConnectionIsANetworkError) {
  // Every host points at port 1 on the loopback address, where the test expects no listener, so
  // each connect fails.
  SetHosts({"127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1"});
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    FreshDesk("青石巷");
    handler.run();
    ASSERT_EQ(desk_.shown().size(), 1u);
    EXPECT_EQ(desk_.shown()[0].Utf8(), kNetworkError);
  }
}

TEST_F(HandlersTest, AnsweringNoSavesNothingButSiteBHasReplacedTheGlobals) {
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    FreshDesk("青石巷");
    // With No the only message is the question itself, and nothing is saved.
    desk_.AnswerNext(kResultNo);
    CurrentDownloadUrl = Text();
    handler.run();
    EXPECT_EQ(desk_.shown().size(), 1u);
    EXPECT_TRUE(SavedFiles().empty());
    if (handler.run != FeikuSearch) {
      // Site B's handlers have already written the download address of book 1001 before asking.
      EXPECT_EQ(Url(), "http://" + names_.siteB + "/down/1001.txt");
    }
  }
}

TEST_F(HandlersTest, AFailedDownloadIsToldAndLeavesNoFile) {
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    // The desk saves into a folder that does not exist, so the write fails after Yes.
    FreshDesk("青石巷", runDirectory_ / "missing-folder");
    desk_.AnswerNext(kResultYes);
    handler.run();
    ASSERT_EQ(desk_.shown().size(), 2u);
    EXPECT_EQ(desk_.shown()[1].Utf8(), kFailed);
    // The failure message goes out with flags 0 for all three handlers.
    EXPECT_EQ(desk_.shown()[1].flags, 0);
    EXPECT_TRUE(SavedFiles().empty());
  }
}

TEST_F(HandlersTest, TableSearchTellsNotFoundWhenTheBookPageHasNoFileAddress) {
  // The search still finds the book, but its page lacks a file address: the handler reports not
  // found and empties the address.
  sites_.SetBookPagesGone(true);
  desk_.SetBook("青石巷");
  BxwxTableSearch();
  ASSERT_EQ(desk_.shown().size(), 1u);
  EXPECT_EQ(desk_.shown()[0].Utf8(), NotFound("青石巷"));
  EXPECT_TRUE(CurrentDownloadUrl.empty());
}

TEST_F(HandlersTest, TableSearchWithoutAResultRowFetchesTheSiteItself) {
  desk_.SetBook("无此书");
  BxwxTableSearch();
  const auto requests = sites_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // With no result row the handler follows an empty link, which resolves to the site root "/".
  EXPECT_EQ(requests[1].target, "/");
  // The summary is still built, from five empty fields joined by four CRLFs.
  EXPECT_EQ(Info(), "\r\n\r\n\r\n\r\n");  // five empty lines
  ASSERT_EQ(desk_.shown().size(), 1u);
  EXPECT_EQ(desk_.shown()[0].Utf8(), NotFound("无此书"));
}

TEST_F(HandlersTest, SiteBSendsTheNameEncodedAsAGbkForm) {
  // The name holds a space and the characters & = % # +, each of which would break the query or
  // the form if sent bare.
  desk_.SetBook("a b&c=d%e#f+");
  BxwxTableSearch();
  BxwxFormSearch();
  const auto requests = sites_.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].target,
            "/modules/article/searchh.php?searchtype=articlename&searchkey=a+b%26c%3Dd%25e%23f%2B");
  EXPECT_EQ(requests.back().body,
            "searchkey=a+b%26c%3Dd%25e%23f%2B&searchtype=articlename&submit=%CB%D1+%CB%F7");
}

TEST_F(HandlersTest, DangerousTitlesAreSavedInsideTheRunDirectory) {
  // Title and author contain "..", "/" and "\" to test that saving cannot leave the run directory.
  std::vector<demo::SampleBook> books = {{"2001", "../../逃/逸", "..\\某人", "escaped?"}};
  demo::DemoSites tricky(0, books, demo::DemoSites::Listeners::kOnePerHost);
  // The hosts now point at the tricky sites for the rest of this test; the next test's SetUp
  // points them back.
  UseHostsOf(tricky);
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    FreshDesk("逃");
    desk_.AnswerNext(kResultYes);
    handler.run();
    ASSERT_EQ(desk_.shown().size(), 2u);
    // Both site B handlers save under the same sanitised name, so each pass removes its file
    // before the next.
    EXPECT_EQ(desk_.shown()[1].Utf8(), handler.run == FeikuSearch ? kSavedA : kSavedB);
    const auto files = SavedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(files[0].filename().string().starts_with('.')) << "a hidden file";
    EXPECT_EQ(ReadFile(files[0]), "escaped?");
    fs::remove(files[0]);
  }
  // The confirmation still shows the text as the site gave it.
  EXPECT_EQ(desk_.shown()[0].Utf8(), "../../逃/逸 - ..\\某人");
}

TEST_F(HandlersTest, YesSavesTheBookThatWasShownEvenWhenAnotherSearchRanMeanwhile) {
  // Only site B's handlers are run, because only they write the globals that an inner search can
  // overwrite.
  for (const Handler& handler : {kHandlers[1], kHandlers[2]}) {
    SCOPED_TRACE(handler.name);
    FreshDesk("青石巷");
    desk_.AnswerNext(kResultYes);  // the outer question
    // The action runs while the outer question is pending. It starts an inner form search for
    // another book and answers No to it, so only the outer Yes leads to a save.
    desk_.WhileQuestionWaits([this] {
      desk_.SetBook("星河夜航");
      desk_.AnswerNext(kResultNo);  // the inner search's question
      BxwxFormSearch();
    });
    handler.run();
    // The globals hold what the later search wrote, as they always did...
    EXPECT_EQ(Info(), "星河夜航 - 林远舟");
    // ...but Yes saved the book the reader was asked about, under its own name.
    const auto files = SavedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), Book("1001").textGbk);
    // The file name comes from the book that was asked about, not from the globals the inner
    // search rewrote.
    EXPECT_NE(files[0].filename().string().find("青石巷 - 沈知秋"), std::string::npos);
    fs::remove(files[0]);
  }
}

}  // namespace
}  // namespace pagewick
