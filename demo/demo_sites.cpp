/*
 * Runs a loopback HTTP server that plays two book sites over a list of sample books. Each raw
 * request is turned into this file's RecordedRequest, carrying the host of the listener it came in
 * on, its method, target and body. Answer then routes by target prefix: site A's search page in
 * UTF-8 and its full-text files, and site B's results table, form page, book pages and downloads
 * in GBK. The fields silent_, rateLimited_, bookPagesGone_ and resultLinks_ change what the
 * answers say, and books_ is read by every route.
 */
#include "demo/demo_sites.h"

#include <algorithm>

#include "platform/ascii.h"
#include "tests/support/wire.h"
#include "text/gbk.h"

namespace pagewick::demo {
namespace {

// Site B's pages and every book text are held as GBK bytes built this way from UTF-8 source text.
std::string Gbk(const std::string& utf8) { return TextFromUtf8(utf8).str(); }

// Undoes %XX escapes, and "+" as a blank when plusIsBlank (form encoding).
std::string Unescape(std::string_view s, bool plusIsBlank) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it, so a lone "%" or "%4" at the end is
    // copied as is; "%E9+x" with plusIsBlank gives the byte 0xE9, a blank and 'x'.
    if (s[i] == '%' && i + 2 < s.size() + 0 && platform::HexDigitValue(s[i + 1]) >= 0 &&
        platform::HexDigitValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(platform::HexDigitValue(s[i + 1]) * 16 +
                                      platform::HexDigitValue(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && plusIsBlank) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string EscapeAll(std::string_view bytes) {
  std::string out;
  // Every byte goes through AppendPercentEscape, with no set of characters passed through
  // unchanged.
  for (unsigned char c : bytes) platform::AppendPercentEscape(out, c);
  return out;
}

// The value of key in a query or form text "a=1&b=2", still escaped.
std::string Field(std::string_view query, std::string_view key) {
  size_t at = 0;
  // The loop uses <= so that an empty last pair is still visited. The key must be followed
  // directly by '=', so key "a" skips "ab=3" but matches "a=" with an empty value.
  // Field("a=1&b=2", "b") gives "2", and a missing key gives "".
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string_view pair = query.substr(at, end - at);
    if (pair.substr(0, key.size()) == key && pair.size() > key.size() && pair[key.size()] == '=') {
      return std::string(pair.substr(key.size() + 1));
    }
    at = end + 1;
  }
  return {};
}

// An answer of the given type; the server closes the connection after it.
std::string Response(int status, std::string_view contentType, std::string_view body) {
  return testing::HttpAnswer(status, body, {"Content-Type: " + std::string(contentType)});
}

std::string NotFound() { return Response(404, "text/html", "<h1>404</h1>"); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<SampleBook> SampleCatalogue(size_t largeBytes) {
  std::vector<SampleBook> books = {
      {"1001", "青石巷", "沈知秋",
       Gbk("青石巷\r\n作者：沈知秋\r\n\r\n第一章 雨\r\n\r\n"
           "    巷口的雨下了三天，石板缝里长出了新的青苔。阿秋撑着油纸伞，"
           "把最后一封信塞进了邮筒。\r\n\r\n第二章 信\r\n\r\n"
           "    回信来得很慢，慢到她以为那个人已经忘了这条巷子。\r\n")},
      {"1002", "星河夜航", "林远舟",
       Gbk("星河夜航\r\n作者：林远舟\r\n\r\n第一章 启航\r\n\r\n"
           "    飞船离港的时候，舷窗外的星河像一条铺开的银色长路。\r\n")},
      {"1003", "山海小记", "佚名",
       Gbk("山海小记\r\n\r\n    东海之外有山，山上无树，唯有石头会唱歌。\r\n")},
  };
  // The large book repeats its line while it fits, then pads with '.' so the text is exactly
  // largeBytes long. A largeBytes of 0 leaves only the three small books.
  if (largeBytes > 0) {
    std::string text;
    const std::string line = Gbk("    长篇的一行字，用来测量下载的速度与内存。\r\n");
    while (text.size() + line.size() <= largeBytes) text += line;
    text.append(largeBytes - text.size(), '.');
    books.push_back({"1004", "长河万里", "测试者", std::move(text)});
  }
  return books;
}

DemoSites::DemoSites(uint16_t port, std::vector<SampleBook> books, Listeners listeners)
    : books_(std::move(books)),
      server_(
          [this](const testing::RecordedRequest& received, testing::RawConnection& connection) {
            // While silent_ is set, every request gets a 200 with an empty body and no routing.
            connection.Send(silent_ ? Response(200, "text/html", "") : Answer(Received(received)));
          },
          listeners == Listeners::kOnePerHost ? std::vector<uint16_t>{port, 0, 0, 0, 0}
                                              : std::vector<uint16_t>{port}) {}

HostNames DemoSites::hosts() const {
  return {HostOf(0), HostOf(1), HostOf(2), HostOf(3), HostOf(4)};
}

std::string DemoSites::HostOf(size_t listener) const {
  // An index past the listener count falls back to listener 0, so with a single listener all five
  // host names are the same.
  return "127.0.0.1:" +
         std::to_string(server_.port(listener < server_.listenerCount() ? listener : 0));
}

RecordedRequest DemoSites::Received(const testing::RecordedRequest& received) const {
  const std::string line = received.RequestLine();
  // The raw text is the head followed by the body; the method and target come from the request
  // line.
  return {HostOf(received.listener), received.head + received.body, testing::RequestMethod(line),
          testing::RequestTarget(line), received.body};
}

std::vector<RecordedRequest> DemoSites::Requests() const {
  std::vector<RecordedRequest> requests;
  for (const testing::RecordedRequest& received : server_.Requests()) {
    requests.push_back(Received(received));
  }
  return requests;
}

void DemoSites::ClearRequests() { server_.ClearRequests(); }

std::string DemoSites::Answer(const RecordedRequest& request) const {
  const std::string& target = request.target;
  const HostNames names = hosts();
  const std::string siteB = "http://" + names.siteB;
  // Linear search by id; returns nullptr when no book has that id.
  auto findBook = [this](const std::string& id) -> const SampleBook* {
    for (const SampleBook& book : books_) {
      if (book.id == id) return &book;
    }
    return nullptr;
  };

  // Site A: the search, in UTF-8 with the title percent-escaped, and the full-text files.
  if (StartsWith(target, "/s/?")) {
    // SearchKey is unescaped without the '+' rule and matched as a UTF-8 substring of each title.
    // An empty name lists nothing, and the break keeps only the first match.
    const std::string name = Unescape(Field(target.substr(4), "SearchKey"), false);
    std::string page =
        "<html><head><meta charset=\"utf-8\"><title>搜索结果</title></head><body>\n"
        "<div class=\"stat\">本次耗时：[0.012秒]</div>\n";
    for (const SampleBook& book : books_) {
      if (name.empty() || book.titleUtf8.find(name) == std::string::npos) continue;
      page += "<dl><dt><a href=\"http://" + names.siteABook + "/Book/" + book.id +
              "/Index.html\"><img alt=\"" + EscapeAll(book.titleUtf8) + "\" src=\"http://" +
              names.siteAImage + "/cover/" + book.id +
              ".jpg\"></a></dt>\n<dd>作者：<a href=\"http://" + names.siteABook + "/Author/" +
              book.id + "\" target=\"_blank\">" + book.authorUtf8 + "</a></dd></dl>\n";
      break;
    }
    page += "</body></html>\n";
    return Response(200, "text/html; charset=utf-8", page);
  }
  if (StartsWith(target, "/Txt/")) {
    // The id lies between "/Txt/" and "_full.txt"; for example "/Txt/1002_full.txt" gives "1002".
    const size_t end = target.find("_full.txt");
    const SampleBook* book =
        end == std::string::npos ? nullptr : findBook(target.substr(5, end - 5));
    return book ? Response(200, "text/plain", book->textGbk) : NotFound();
  }

  // Site B: the results table, the form's book page, book pages and files, all in GBK.
  if (StartsWith(target, "/modules/article/searchh.php")) {
    // A POST reads its fields from the body and a GET from the query string. The name is compared
    // as GBK bytes against each title converted to GBK.
    const bool form = request.method == "POST";
    const size_t query = target.find('?');
    const std::string fields =
        form ? request.body : (query == std::string::npos ? "" : target.substr(query + 1));
    const std::string name = Unescape(Field(fields, "searchkey"), true);
    // The rate-limit page is returned whatever the name, after the fields are parsed.
    if (rateLimited_) {
      return Response(
          200, "text/html; charset=gbk",
          Gbk("<html><body><div class=\"err\">错误原因：对不起，两次搜索的间隔时间不得少于 "
              "18 秒</div></body></html>"));
    }
    std::vector<const SampleBook*> found;
    for (const SampleBook& book : books_) {
      if (!name.empty() && Gbk(book.titleUtf8).find(name) != std::string::npos)
        found.push_back(&book);
    }
    std::string page;
    if (form) {
      page =
          "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n";
      // The form page describes only the first match. Its download link carries resurl and
      // siteurl, both pointing back at site B's host.
      if (!found.empty()) {
        const SampleBook& book = *found.front();
        page += "<meta name=\"keywords\" content=\"" + book.titleUtf8 + "\" />\n</head><body>\n" +
                "<table><tr><td>作　　者：<a href=\"/author/" + book.id + "\" target=\"_blank\">" +
                book.authorUtf8 + "</a></td></tr>\n" + "<tr><td><a href=\"/down?id=" + book.id +
                "&resurl=" + siteB + "/down/" + book.id + ".txt&siteurl=" + siteB +
                "\">TXT下载</a></td></tr></table>\n";
      } else {
        page += "</head><body><p>没有找到相关的书</p>\n";
      }
      page += "</body></html>\n";
    } else {
      page =
          "<html><head><title>搜索结果</title></head><body>\n<table class=\"grid\">\n"
          "<tr><th>文章名称</th><th>最新章节</th><th>作者</th><th>字数</th><th>更新</th>"
          "<th>状态</th></tr>\n";
      for (const SampleBook* book : found) {
        const std::string link = "binfo/" + book->id + ".htm";
        const std::string href = resultLinks_ == ResultLinks::kAbsolute   ? siteB + "/" + link
                                 : resultLinks_ == ResultLinks::kRelative ? link
                                                                          : "/" + link;
        page += "<tr><td class=\"odd\"><a href=\"" + href + "\">" + book->titleUtf8 +
                "</a></td><td class=\"even\"><a href=\"/b/" + book->id +
                "/1.htm\" target=\"_blank\">第一章</a></td><td class=\"odd\">" + book->authorUtf8 +
                "</td><td class=\"even\">" + std::to_string(book->textGbk.size() / 2) +
                "K</td><td class=\"odd\" align=\"center\">26-12-01</td>"
                "<td class=\"even\" align=\"center\">连载中</td></tr>\n";
      }
      page += "</table></body></html>\n";
    }
    // The whole page, UTF-8 titles included, is converted to GBK only here at the end.
    return Response(200, "text/html; charset=gbk", Gbk(page));
  }
  if (StartsWith(target, "/binfo/")) {
    // The id runs up to ".htm", or to the end of the target when ".htm" is absent, because substr
    // clamps the length.
    const SampleBook* book = findBook(target.substr(7, target.find(".htm") - 7));
    // With bookPagesGone_ set, every book page answers 404 while /down/ files are still served.
    if (book == nullptr || bookPagesGone_) return NotFound();
    return Response(
        200, "text/html; charset=gbk",
        Gbk("<html><head><title>" + book->titleUtf8 +
            "</title>\n<script type=\"text/javascript\">var thunder_url = \"" + siteB + "/down/" +
            book->id + ".txt\";</script></head><body>" + book->titleUtf8 + "</body></html>\n"));
  }
  if (StartsWith(target, "/down/")) {
    const SampleBook* book = findBook(target.substr(6, target.find(".txt") - 6));
    return book ? Response(200, "text/plain", book->textGbk) : NotFound();
  }
  // The bare root answers a small GBK page with status 200; any other unmatched target falls
  // through to 404.
  if (target == "/") {
    return Response(200, "text/html; charset=gbk", Gbk("<html><body>笔下文学</body></html>"));
  }
  return NotFound();
}

}  // namespace pagewick::demo
