// The floor of the program's start-up: a bare Qt Widgets window of the same client size with the
// same four controls and texts, nothing else. bench/startup.sh starts it beside the program.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal window"));
  window.setFixedSize(297, 38);
  (new QPushButton(QStringLiteral("笔下文学"), &window))->setGeometry(232, 7, 60, 26);
  (new QLineEdit(QStringLiteral("请输入小说名字"), &window))->setGeometry(8, 8, 90, 24);
  (new QPushButton(QStringLiteral("飞库网"), &window))->setGeometry(103, 8, 60, 26);
  (new QPushButton(QStringLiteral("笔下文学"), &window))->setGeometry(168, 8, 60, 26);
  window.show();
  return QApplication::exec();
}
