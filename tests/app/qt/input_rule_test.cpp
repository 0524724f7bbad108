// One rule for every way a press reaches the window: while a page fetch or a download waits, no
// handler starts and the window stays, whether the press comes from the mouse, the keyboard, a
// screen reader's action, a button's animated click, a queued signal or the close box; and a box
// that a handler started from the request routine's event pump shows takes its answer from the
// mouse, the keyboard and a screen reader. All through the real window on the offscreen platform,
// against loopback sites that answer only when the test lets them (or after 20 s, when it has
// failed).
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <utility>

#include "app/qt/process_events.h"
#include "app/qt/progress_window.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "net/pump_hook.h"
#include "tests/app/qt/window_fixture.h"
#include "tests/support/raw_http_server.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A site that answers "ok": the head and "o" at once, the "k" once released (or after 20 s).
class HeldSite {
 public:
  HeldSite()
      : server_([this](const testing::RecordedRequest&, testing::RawConnection& connection) {
          connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\no");
          for (int i = 0; i < 2000 && !released_; ++i) {
            if (connection.WaitForStop(10ms)) return;
          }
          connection.Send("k");
        }) {}
  Text Url(const char* path) const { return Text(server_.Url(path)); }
  void Release() { released_ = true; }

 private:
  std::atomic<bool> released_{false};
  testing::RawHttpServer server_;
};

// Presses the button through the accessibility interface a screen reader uses.
void ScreenReaderPress(QWidget& widget) {
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&widget);
  ASSERT_NE(spoken, nullptr);
  ASSERT_NE(spoken->actionInterface(), nullptr);
  spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The request routine's pump, with a press that arrives just as it runs.
std::function<void()> arrivingWithThePump;
void PumpWithArrivals() {
  if (arrivingWithThePump) std::exchange(arrivingWithThePump, nullptr)();
  ProcessEvents();
}

class InputRuleTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    display_ = std::make_unique<NetworkWaitDisplay>(*window_, 0ms);  // shows at once
    SetActivityDisplay(display_.get());
    SetEventPump(&ProcessEvents);
  }
  void TearDown() override {
    SetEventPump(nullptr);
    SetActivityDisplay(nullptr);
    display_.reset();
    WindowTest::TearDown();
  }

  std::unique_ptr<NetworkWaitDisplay> display_;
};

TEST_F(InputRuleTest, NoPressStartsAHandlerWhileAPageFetchOrADownloadWaits) {
  struct Path {
    const char* name;
    bool emitsClicked;  // the press reaches the button's clicked signal (and is refused there)
    std::function<void(QPushButton&)> press;
  };
  const Path paths[] = {
      {"a screen reader's press", true, [](QPushButton& button) { ScreenReaderPress(button); }},
      {"an animated click", true, [](QPushButton& button) { button.animateClick(); }},
      {"a queued click", true,
       [](QPushButton& button) {
         QMetaObject::invokeMethod(&button, &QAbstractButton::click, Qt::QueuedConnection);
       }},
      {"a mouse click through the window", false,
       [this](QPushButton& button) {
         QTest::mouseClick(Handle(), Qt::LeftButton, Qt::NoModifier, button.geometry().center());
       }},
      {"Space on the focused button", false,
       [this](QPushButton& button) {
         button.setFocus();
         QTest::keyClick(Handle(), Qt::Key_Space);
       }},
      {"the close box", false, [this](QPushButton&) { Handle()->close(); }},
  };
  enum class Wait { kPage, kDownload };
  const fs::path folder =
      fs::temp_directory_path() / ("pagewick-input-rule-" + std::to_string(getpid()));
  fs::create_directories(folder);

  for (const Path& path : paths) {
    for (const Wait wait : {Wait::kPage, Wait::kDownload}) {
      SCOPED_TRACE(::testing::Message()
                   << path.name << (wait == Wait::kPage ? ", page fetch" : ", download"));
      runs_.clear();
      HeldSite site;
      QPushButton* other = Button("bxwx");
      bool clicked = false;
      bool insideWait = false;
      bool pressedInsideWait = false;
      QMetaObject::Connection probe = QObject::connect(other, &QPushButton::clicked, [&] {
        clicked = true;
        site.Release();
      });
      whileHandling_ = [&](const std::string& button) {
        if (button != "feiku") return;
        Activity waiting("正在搜索：飞库网"_gbk);
        // Fires in the wait's first slice, with the progress window showing.
        QTimer::singleShot(0, [&] {
          pressedInsideWait =
              insideWait && display_->window() != nullptr && display_->window()->isVisible();
          path.press(*other);
          if (!path.emitsClicked) site.Release();
        });
        insideWait = true;
        if (wait == Wait::kPage) {
          EXPECT_EQ(BytesToText(FetchPage(site.Url("/search"))), Text("ok"));
        } else {
          EXPECT_EQ(
              DownloadToFile(site.Url("/book.txt"), TextFromUtf8((folder / "b.txt").string())), 0);
        }
        insideWait = false;
      };
      Click("feiku");
      QObject::disconnect(probe);
      // Whatever the press did after the wait has had its chance to run.
      QTest::qWait(200);

      EXPECT_TRUE(pressedInsideWait);
      EXPECT_EQ(clicked, path.emitsClicked);
      EXPECT_EQ(runs_.size(), 1u) << "the press was dropped, not kept for later";
      if (!runs_.empty()) {
        EXPECT_EQ(runs_[0].button, "feiku");
      }
      EXPECT_FALSE(window_->IsClosed());
      EXPECT_TRUE(window_->isVisible());
    }
  }
  whileHandling_ = nullptr;
  fs::remove_all(folder);
}

TEST_F(InputRuleTest, ABoxOfAHandlerTheRequestsPumpStartedTakesItsAnswer) {
  struct Answer {
    const char* name;
    std::function<void(QMessageBox&)> give;
    int32_t result;
  };
  const Answer answers[] = {
      {"a mouse click on No through the box's window",
       [](QMessageBox& box) {
         QAbstractButton* no = box.button(QMessageBox::No);
         QTest::mouseClick(box.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           no->mapTo(&box, no->rect().center()));
       },
       6},
      {"a screen reader's press on Yes",
       [](QMessageBox& box) { ScreenReaderPress(*box.button(QMessageBox::Yes)); }, 5},
      {"Enter through the box's window (Yes is the default)",
       [](QMessageBox& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Return); }, 5},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.name);
    SetEventPump(&PumpWithArrivals);
    runs_.clear();
    HeldSite form;  // the outer request, answered once the inner click has ended
    HeldSite page;
    page.Release();
    int32_t result = -1;
    whileHandling_ = [&](const std::string& button) {
      if (button == "bxwx1") {
        Activity searching("正在搜索：笔下文学"_gbk);
        // The reader's click on feiku waits in the queue; the request's pump delivers it.
        arrivingWithThePump = [this] {
          QMetaObject::invokeMethod(Button("feiku"), &QAbstractButton::click, Qt::QueuedConnection);
        };
        EXPECT_EQ(HttpRequest(form.Url("/form")), Text("ok"));
      } else if (button == "feiku") {
        {
          Activity inner("正在搜索：飞库网"_gbk);
          EXPECT_EQ(BytesToText(FetchPage(page.Url("/search"))), Text("ok"));
        }
        OnNextMessageShown([&](QMessageBox& box) {
          QTimer::singleShot(0, &box, [&box, &answer] { answer.give(box); });
        });
        result = CurrentDesk().ShowMessage("青石巷"_gbk, 4100, "是否下载"_gbk);
        form.Release();
      }
    };
    Click("bxwx1");

    EXPECT_EQ(result, answer.result);
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[1].button, "feiku");
    EXPECT_EQ(runs_[1].depth, 2) << "inside the request of bxwx1";
  }
  whileHandling_ = nullptr;
}

}  // namespace
}  // namespace pagewick
