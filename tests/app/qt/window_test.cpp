/*
 * Tests of MainWindow as the reader meets it: the pure geometry helpers first, then a real window
 * on the offscreen platform built by the WindowTest fixture, whose handlers only record which
 * button ran, what Book read and how deep the handlers were nested. The tests cover the laid-out
 * look, the focus chain, what screen readers hear, and when Book's placeholder goes and returns.
 * They also cover Enter, reactivation and closing while a handler waits in a message box. Table
 * tests call TearDown then SetUp per case, so each case starts from a freshly shown window with
 * the focus on bxwx.
 */
#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <array>
#include <set>

#include "app/qt/prompts.h"
#include "tests/app/qt/window_fixture.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

// The text Book shows while it is empty and unfocused; the tests compare Book's text against it,
// and a handler reads it back, in GBK, when the box was left empty.
const QString kPlaceholder = QStringLiteral("请输入小说名字");

// For the first three frames the outer size comes to the same 303 x 63, e.g. 297 + 3 + 3 = 303 and
// 38 + 22 + 3 = 63, or 299 + 2 + 2 and 59 + 2 + 2; for the thicker frames the client height stays
// at 34, so the outer size grows instead of the controls being cut.
TEST(WindowGeometry, ClientSizeKeepsTheOuterSizeAroundTheFrame) {
  struct Case {
    QMargins frame;
    QSize client;
  };
  const Case cases[] = {
      {QMargins(), QSize(297, 38)},                // nothing reported: the classic frame
      {QMargins(2, 2, 2, 2), QSize(299, 59)},      // a thin frame
      {QMargins(3, 22, 3, 3), QSize(297, 38)},     // the classic frame, reported
      {QMargins(1, 30, 1, 1), QSize(301, 34)},     // a thick caption bar: the controls stay whole
      {QMargins(10, 40, 10, 10), QSize(292, 34)},  // a very thick frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.left() << "," << c.frame.top() << ","
                                    << c.frame.right() << "," << c.frame.bottom());
    EXPECT_EQ(ClientSizeFor(c.frame), c.client);
  }
}

// The 303 x 63 outer size is centred with the halves rounded down: (800 - 303) / 2 = 248.5 gives
// 248 and (600 - 63) / 2 = 268.5 gives 268; on a screen with a non-zero origin the offset is
// added, (1280 - 303) / 2 = 488 past 1920.
TEST(WindowGeometry, CentredOnTheScreenByIntegerDivision) {
  EXPECT_EQ(CentredPosition(QRect(0, 0, 800, 600)), QPoint(248, 268));
  EXPECT_EQ(CentredPosition(QRect(0, 0, 1366, 768)), QPoint(531, 352));
  EXPECT_EQ(CentredPosition(QRect(1920, 100, 1280, 1024)), QPoint(1920 + 488, 100 + 480));
}

TEST_F(WindowTest, LooksAsLaidOut) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Pagewick"));
  // A title bar and a close button, but no minimise or maximise button.
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the window cannot be resized";

  // The offscreen platform reports a frame: the outer size is the fixed one, centred.
  ASSERT_FALSE(Handle()->frameMargins().isNull());
  // The outer size, frame included, is the fixed one, not the client size.
  EXPECT_EQ(window_->frameGeometry().size(), kWindowOuterSize);
  EXPECT_EQ(window_->frameGeometry().topLeft(),
            CentredPosition(QGuiApplication::primaryScreen()->geometry()));

  EXPECT_TRUE(window_->autoFillBackground());
  // The client area is painted in the button colour rather than the default window colour.
  EXPECT_EQ(window_->palette().color(QPalette::Window), window_->palette().color(QPalette::Button));

  // The icon is rendered at 32 x 32 to check its alpha: a transparent corner and an opaque pixel
  // near the centre.
  const QImage icon = window_->windowIcon().pixmap(32, 32).toImage();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_TRUE(icon.hasAlphaChannel());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the corners are transparent";
  EXPECT_EQ(qAlpha(icon.pixel(16, 12)), 255);
}

TEST_F(WindowTest, ControlsInCreationOrderWithTheirSettings) {
  struct Control {
    const char* name;
    bool button;
    QRect geometry;
    QString text;
  };
  const Control controls[] = {
      {"bxwx1", true, QRect(232, 7, 60, 26), QStringLiteral("笔下文学")},
      {"Book", false, QRect(8, 8, 90, 24), kPlaceholder},
      {"feiku", true, QRect(103, 8, 60, 26), QStringLiteral("飞库网")},
      {"bxwx", true, QRect(168, 8, 60, 26), QStringLiteral("笔下文学")},
  };

  // Creation order is the order of the children (stacking) and of the focus chain.
  QList<QWidget*> children = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Exactly the four controls, so the index loop below cannot run past the list.
  ASSERT_EQ(children.size(), 4);
  QWidget* chained = children.front();
  // The loop walks the children list and the focus chain side by side, so a control created out of
  // order fails both the name and the chain check at the same index.
  for (size_t i = 0; i < std::size(controls); ++i) {
    const Control& c = controls[i];
    SCOPED_TRACE(c.name);
    QWidget* widget = children[static_cast<int>(i)];
    EXPECT_EQ(widget->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(chained, widget);
    chained = chained->nextInFocusChain();
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
    if (c.button) {
      auto* button = qobject_cast<QPushButton*>(widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), c.text);
      // Neither flag is set on any button, which is what lets EnterStartsNothing pass: Return on a
      // focused button or in Book clicks nothing.
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
      EXPECT_TRUE(button->icon().isNull());
      const QFont font = button->font();
      EXPECT_EQ(font.family(), QStringLiteral("方正宋三简体"));
      EXPECT_EQ(font.pixelSize(), 13);
      EXPECT_EQ(font.weight(), QFont::Normal);
      EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    } else {
      auto* book = qobject_cast<QLineEdit*>(widget);
      ASSERT_NE(book, nullptr);
      EXPECT_EQ(book->text(), c.text);
      EXPECT_TRUE(book->hasFrame());
      EXPECT_FALSE(book->isReadOnly());
      EXPECT_EQ(book->echoMode(), QLineEdit::Normal);
      // Book takes the window's font, while the buttons carry their own face at 13 pixels.
      EXPECT_EQ(book->font(), window_->font()) << "the window's own font";
      const QPalette palette = book->palette();
      EXPECT_EQ(palette.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
      EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
      // White highlight on the white base hides any selection once the window loses the focus.
      EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::white))
          << "the selection is hidden without the focus";
    }
  }
  // After bxwx the chain leads back to the window itself.
  EXPECT_EQ(chained, window_.get()) << "the chain closes after the last control";
}

// Run at the scale factors 1, 1.5 and 2 (QT_SCALE_FACTOR): the window is the unscaled window
// magnified. The offscreen platform's frame is 2 of its own pixels on each side, so the client
// area is 299 x 59 at every factor, with the controls where the layout puts them.
TEST_F(WindowTest, OnAScaledScreenTheWindowIsTheUnscaledOneMagnified) {
  // The factor comes from the environment the test is run with, defaulting to 1, and the window's
  // device pixel ratio must match it.
  const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
  SCOPED_TRACE(testing::Message() << "scale factor " << factor);
  ASSERT_EQ(window_->devicePixelRatio(), factor);

  // In logical pixels the client size is the same at every factor; only the grabbed image grows,
  // e.g. 299 x 59 at 1.5 becomes 449 x 89 after rounding.
  EXPECT_EQ(window_->size(), QSize(299, 59));
  const QPixmap shown = window_->grab();
  EXPECT_EQ(shown.size(), (QSizeF(299, 59) * factor).toSize()) << "the client area is magnified";
  // The outer size is compared only at factor 1.
  if (factor == 1) {
    EXPECT_EQ(window_->frameGeometry().size(), kWindowOuterSize);
  }

  const QRect client = window_->rect();
  for (QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(control->objectName().toStdString());
    // Each control fits inside the client rectangle at every factor, so none is clipped by the
    // frame.
    EXPECT_TRUE(client.contains(control->geometry())) << "nothing is clipped";
    EXPECT_EQ(control->grab().size(), (QSizeF(control->size()) * factor).toSize());
  }
  EXPECT_EQ(Button("bxwx1")->geometry(), QRect(232, 7, 60, 26));
  EXPECT_EQ(Book()->geometry(), QRect(8, 8, 90, 24));
}

// What a screen reader hears: every control has a name and a description of its own, a button's
// name holds its caption (so the two 笔下文学 buttons differ only past it), and Book is named
// apart from the placeholder it shows. The screen keeps the captions as they are.
TEST_F(WindowTest, ScreenReadersHearEachControlByANameOfItsOwn) {
  struct Control {
    const char* name;
    QAccessible::Role role;
    QString shown;
  };
  const Control controls[] = {
      {"bxwx1", QAccessible::Button, QStringLiteral("笔下文学")},
      {"Book", QAccessible::EditableText, kPlaceholder},
      {"feiku", QAccessible::Button, QStringLiteral("飞库网")},
      {"bxwx", QAccessible::Button, QStringLiteral("笔下文学")},
  };
  // Collected in sets so the size checks at the end prove no two controls share a name or a
  // description.
  std::set<QString> names;
  std::set<QString> descriptions;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = window_->findChild<QWidget*>(QString::fromLatin1(c.name));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), c.role);
    const QString name = spoken->text(QAccessible::Name);
    const QString description = spoken->text(QAccessible::Description);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(description.isEmpty());
    names.insert(name);
    descriptions.insert(description);
    if (c.role == QAccessible::Button) {
      // Only the start of the name is checked, since the two buttons showing the same caption must
      // differ after it.
      EXPECT_TRUE(name.startsWith(c.shown)) << name.toStdString();
      EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), c.shown);
    } else {
      // Book's name is its own, while its value is what it shows, here the placeholder.
      EXPECT_NE(name, c.shown) << "the box is named apart from its placeholder";
      EXPECT_EQ(spoken->text(QAccessible::Value), c.shown);
    }
  }
  EXPECT_EQ(names.size(), std::size(controls));
  EXPECT_EQ(descriptions.size(), std::size(controls));
}

TEST_F(WindowTest, AfterStartUpTheFocusIsOnBxwxAndBookShowsThePlaceholder) {
  EXPECT_EQ(FocusName(), QStringLiteral("bxwx"));
  EXPECT_EQ(Book()->text(), kPlaceholder);
  EXPECT_TRUE(runs_.empty());
}

TEST_F(WindowTest, TabFollowsTheCreationOrder) {
  QStringList visited;
  // Four Tabs from bxwx wrap to bxwx1 and come back to bxwx, visiting each control once.
  for (int i = 0; i < 4; ++i) {
    Key(Qt::Key_Tab);
    visited << FocusName();
  }
  EXPECT_EQ(visited, (QStringList{"bxwx1", "Book", "feiku", "bxwx"}));
  EXPECT_EQ(Book()->text(), kPlaceholder) << "passing through an untouched box keeps it";
}

TEST_F(WindowTest, ThePlaceholderGoesAndComesBackOnlyOnExactMatches) {
  // Each case is a script of steps; kExpect checks Book's text at that point, the rest drive the
  // window.
  enum Action { kClickBook, kTab, kBacktab, kType, kClearAll, kExpect };
  struct Step {
    Action action;
    QString text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const QString name = QStringLiteral("斗破苍穹");
  const Case cases[] = {
      {"clicking in empties the placeholder; leaving the box empty puts it back",
       {{kClickBook, {}}, {kExpect, QString()}, {kTab, {}}, {kExpect, kPlaceholder}}},
      {"the typed placeholder is emptied when the focus returns",
       {{kClickBook, {}},
        {kType, kPlaceholder},
        {kTab, {}},
        {kExpect, kPlaceholder},
        {kBacktab, {}},
        {kExpect, QString()}}},
      {"a single blank stays",
       {{kClickBook, {}},
        {kType, QStringLiteral(" ")},
        {kTab, {}},
        {kExpect, QStringLiteral(" ")}}},
      {"a name that begins with the placeholder stays",
       {{kClickBook, {}},
        {kType, kPlaceholder + "abc"},
        {kTab, {}},
        {kClickBook, {}},
        {kExpect, kPlaceholder + "abc"}}},
      {"a typed name stays; emptied by hand it becomes the placeholder",
       {{kClickBook, {}},
        {kType, name},
        {kTab, {}},
        {kExpect, name},
        {kBacktab, {}},
        {kExpect, name},
        {kClearAll, {}},
        {kTab, {}},
        {kExpect, kPlaceholder}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window per case, so no case sees the text or focus left by the one before.
    TearDown();
    SetUp();
    for (const Step& step : c.steps) {
      switch (step.action) {
        case kClickBook:
          Click("Book");
          EXPECT_EQ(FocusName(), QStringLiteral("Book"));
          break;
        case kTab:
          Key(Qt::Key_Tab);
          // A Tab out of Book must land elsewhere, which is when an empty box gets its placeholder
          // back.
          EXPECT_NE(FocusName(), QStringLiteral("Book"));
          break;
        case kBacktab:
          // Shift+Tab from the control after Book returns the focus into it, where a typed
          // placeholder is emptied again.
          Key(Qt::Key_Backtab, Qt::ShiftModifier);
          EXPECT_EQ(FocusName(), QStringLiteral("Book"));
          break;
        case kType:
          Type(step.text);
          break;
        case kClearAll:
          // Select all then Backspace empties the box by hand, unlike typing over it.
          Key(Qt::Key_A, Qt::ControlModifier);
          Key(Qt::Key_Backspace);
          EXPECT_EQ(Book()->text(), QString());
          break;
        case kExpect:
          EXPECT_EQ(Book()->text(), step.text);
          break;
      }
    }
  }
}

TEST_F(WindowTest, AButtonTakesTheFocusBeforeItsHandlerReadsBook) {
  struct Case {
    const char* button;
    QString typed;
    Text read;
  };
  // An empty box is read by the handler as the placeholder in GBK, while a single blank is read as
  // it is.
  const Case cases[] = {
      {"feiku", QString(), "请输入小说名字"_gbk},
      {"bxwx", QString(), "请输入小说名字"_gbk},
      {"bxwx1", QString(), "请输入小说名字"_gbk},
      {"bxwx", QStringLiteral("斗破苍穹"), "斗破苍穹"_gbk},
      {"bxwx1", QStringLiteral(" "), Text(" ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.button << " after typing '" << c.typed.toStdString() << "'");
    TearDown();
    SetUp();
    Click("Book");
    // Clicking into the untouched box empties the placeholder before anything is typed.
    ASSERT_EQ(Book()->text(), QString());
    Type(c.typed);
    Click(c.button);
    // One click, one recorded run, at depth 1: the handler was not nested inside another.
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].button, c.button);
    EXPECT_EQ(runs_[0].book, c.read) << "an emptied box reads as the placeholder";
    EXPECT_EQ(runs_[0].depth, 1);
    // The clicked button keeps the focus after its handler returns, so Book has already lost it by
    // the time the handler reads it.
    EXPECT_EQ(FocusName(), QString::fromLatin1(c.button));
  }
}

TEST_F(WindowTest, EnterStartsNothing) {
  Key(Qt::Key_Return);  // on bxwx, which has the focus after start-up
  Key(Qt::Key_Enter);
  Click("Book");
  Type(QStringLiteral("斗破苍穹"));
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(FocusName(), QStringLiteral("Book"));
  EXPECT_EQ(Book()->text(), QStringLiteral("斗破苍穹"));
}

TEST_F(WindowTest, ActivatedAgainTheWindowReturnsTheFocusToTheControlThatHadIt) {
  struct Case {
    const char* control;
    QString typed;
    QString whileAway;
    QString back;
  };
  // An empty box shows the placeholder while the window is inactive, and it is emptied again when
  // the focus comes back to Book; typed text stays throughout.
  const Case cases[] = {
      {"bxwx", QString(), kPlaceholder, kPlaceholder},
      {"feiku", QString(), kPlaceholder, kPlaceholder},
      {"Book", QStringLiteral("斗破"), QStringLiteral("斗破"), QStringLiteral("斗破")},
      {"Book", QString(), kPlaceholder, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control << " '" << c.typed.toStdString() << "'");
    TearDown();
    SetUp();
    Click(c.control);
    Type(c.typed);
    // A second top-level window takes the activation away, as another application would.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another application"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(window_->isActiveWindow());
    EXPECT_EQ(Book()->text(), c.whileAway);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(FocusName(), QString::fromLatin1(c.control));
    EXPECT_EQ(Book()->text(), c.back);
  }
}

// With no handler running, closing ends the program at once, counted by the fixture's ending
// callback.
TEST_F(WindowTest, ClosingWhileIdleEndsAtOnce) {
  window_->close();
  EXPECT_TRUE(window_->IsClosed());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(endings_, 1);
}

// The reader closes the window while a handler waits in a system-modal question: the window
// goes, the handler goes on (its later boxes still wait for their answers, Book reads what it
// last held), and the program ends only once the handler has returned.
TEST_F(WindowTest, ClosingWhileAHandlerRunsEndsWhenTheHandlerReturns) {
  std::vector<int32_t> answers;
  std::vector<Text> booksRead;
  bool answeredAfterClose = false;
  // Runs inside bxwx's handler, after it has read Book: the first box closes the window while it
  // is still open, then answers Yes.
  whileHandling_ = [&](const std::string&) {
    OnNextMessageShown([&](QMessageBox& box) {
      window_->close();
      EXPECT_FALSE(window_->isVisible());
      EXPECT_EQ(endings_, 0) << "a handler is still running";
      QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
    });
    answers.push_back(ShowMessage("是否下载"_gbk, kMessageYesNoSystemModal, "是否下载"_gbk));
    // After the close, the desk still reads Book as it last stood.
    booksRead.push_back(CurrentDesk().BookText());
    OnNextMessageShown([&](QMessageBox& box) {
      answeredAfterClose = true;
      QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    // This box is shown after the window has gone, and the OK click in its hook shows it still
    // waited for an answer.
    answers.push_back(ShowMessage(Text("saved"), kMessageOk));
    EXPECT_EQ(endings_, 0);
  };
  Click("Book");
  Type(QStringLiteral("斗破苍穹"));
  Click("bxwx");
  EXPECT_EQ(answers, (std::vector<int32_t>{kResultYes, kResultOk}));
  EXPECT_TRUE(answeredAfterClose) << "the box after the close waited for its answer";
  EXPECT_EQ(booksRead, std::vector<Text>{"斗破苍穹"_gbk});
  // Depth back at 0 and exactly one ending, counted only after the handler returned.
  EXPECT_EQ(window_->HandlerDepth(), 0);
  EXPECT_EQ(endings_, 1);
}

// The same in the application's own event loop, where the reader's close must not end the loop
// (and with it every wait) while the handler still runs, even when its box is the last window.
TEST(MainLoop, EndsOnlyAfterTheLastHandlerHasReturned) {
  std::unique_ptr<MainWindow> window;
  bool laterBoxWaited = false;
  bool handlerReturned = false;
  auto handler = [&] {
    OnNextMessageShown([&](QMessageBox& box) {
      window->close();
      QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessage("是否下载"_gbk, kMessageYesNoSystemModal, "是否下载"_gbk), kResultYes);
    OnNextMessageShown([&](QMessageBox& box) {
      laterBoxWaited = true;
      QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    // A second system-modal box, shown when the closed window leaves it as the only window.
    ShowMessage(Text("saved"), kMessageSystemModal);
    handlerReturned = true;
  };
  window = std::make_unique<MainWindow>(ButtonHandlers{.bxwx1 = {}, .feiku = {}, .bxwx = handler});
  window->ShowAtStart();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The click is queued so that it is delivered only once exec below has started the application's
  // loop.
  QTimer::singleShot(0, window.get(), [&] {
    QPushButton* bxwx = window->findChild<QPushButton*>(QStringLiteral("bxwx"));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, bxwx->geometry().center());
  });
  // A guard against a hang: exiting with 2 makes the check on exec's result fail, while a loop
  // ended by the window and handler returns 0.
  QTimer::singleShot(30000, [] {
    ADD_FAILURE() << "the loop did not end";
    QCoreApplication::exit(2);
  });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(handlerReturned);
  EXPECT_TRUE(laterBoxWaited) << "the box after the close waited for its answer";
  // The window reports itself closed, yet the loop outlasted the close until the handler returned.
  EXPECT_TRUE(window->IsClosed());
}

}  // namespace
}  // namespace pagewick
