/*
 * ShowMessage records each request, then does one of three things: returns a queued test answer,
 * returns 0 when there is no QApplication, or builds a QMessageBox from the flags and waits in a
 * local event loop until the box finishes. The helpers turn flag bits into buttons and an icon,
 * and the pressed button into the result. The test hooks set file-level state that the next call
 * consumes.
 */
#include "app/qt/prompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "app/qt/main_window.h"
#include "shell/window_desk.h"
#include "sites/desk.h"

namespace pagewick {
namespace {

// Each of these hooks is taken with std::exchange by the next ShowMessage, so it applies to one
// box only.
std::optional<int32_t> nextAnswer;
std::function<void(QMessageBox&)> nextWhileShown;
std::optional<MessageRecord> lastMessage;

// The vector's order is what the default bits index. Flags 0x203 give Yes, No, Cancel with index
// 2, so Cancel is the default.
std::vector<QMessageBox::StandardButton> ButtonsFor(int32_t flags) {
  switch (flags & 0xF) {
    case 1:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case 2:
      return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case 3:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case 4:
      return {QMessageBox::Yes, QMessageBox::No};
    case 5:
      return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
      return {QMessageBox::Ok};
  }
}

// Only the 0xF0 bits count here; 0x50 and higher give no icon.
QMessageBox::Icon IconFor(int32_t flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Any button not in the table gives 0. This includes the hidden dismiss button, which is no
// standard button, and a null clickedButton.
int32_t ResultFor(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return 0;
    case QMessageBox::Cancel:
      return 1;
    case QMessageBox::Abort:
      return 2;
    case QMessageBox::Retry:
      return 3;
    case QMessageBox::Ignore:
      return 4;
    case QMessageBox::Yes:
      return 5;
    case QMessageBox::No:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

int32_t ShowMessage(const Text& message, int32_t flags, const std::optional<Text>& title) {
  const Text& shownTitle = title ? *title : DefaultMessageTitle();
  // The request is recorded before the test answer is taken, so LastMessage also sees answered
  // boxes.
  lastMessage = MessageRecord{message, shownTitle, flags};
  if (nextAnswer) {
    return std::exchange(nextAnswer, std::nullopt).value();
  }
  // Without a QApplication no widget can be made.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;

  QMessageBox box;  // no owner window
  box.setWindowTitle(ToQString(shownTitle));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(message));
  box.setIcon(IconFor(flags));
  const std::vector<QMessageBox::StandardButton> buttons = ButtonsFor(flags);
  for (QMessageBox::StandardButton button : buttons) box.addButton(button);
  const size_t defaultIndex = (flags >> 8) & 0xF;
  // An index past the end falls back to the first button: 768 with two buttons asks for index 3
  // and gets the first.
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
  // Escape and the close box would press a button of the box's own choosing (No, Abort,
  // Cancel); they press this hidden one instead, which is none of the answers and gives 0.
  QPushButton* dismissed = box.addButton(QString(), QMessageBox::RejectRole);
  dismissed->hide();
  box.setEscapeButton(dismissed);

  const bool systemModal = (flags & kMessageSystemModal) != 0;
  if (systemModal) {
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  } else {
    box.setWindowModality(Qt::ApplicationModal);
  }

  // A local loop, not exec(), lets the call wait even when the box is non-modal.
  QEventLoop waiting;
  QObject::connect(&box, &QMessageBox::finished, &waiting, &QEventLoop::quit);
  box.show();
  box.raise();
  box.activateWindow();
  // A zero timer bound to the box fires once the loop below runs, that is, while the box waits.
  if (nextWhileShown) {
    QTimer::singleShot(
        0, &box, [&box, whileShown = std::exchange(nextWhileShown, nullptr)] { whileShown(box); });
  }
  // If the box is already hidden, no finished signal would end the loop, so the wait is skipped.
  if (box.isVisible()) waiting.exec();
  return ResultFor(box.standardButton(box.clickedButton()));
}

QTranslator* InstallQtTranslations(const QLocale& locale) {
  // The translator is parented to the application. On failure the unique_ptr deletes it; on
  // success release leaves it to its parent.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  QCoreApplication::installTranslator(translator.get());
  return translator.release();
}

void AnswerNextMessage(int32_t result) { nextAnswer = result; }

void OnNextMessageShown(std::function<void(QMessageBox&)> whileShown) {
  nextWhileShown = std::move(whileShown);
}

std::optional<MessageRecord> LastMessage() { return lastMessage; }

}  // namespace pagewick
