// Shared by the window tests: offscreen start-up, the three windows, and driving them as a pupil
// does.
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/forms.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace uitest {

void PrepareEnvironment() {
  // A test run needs no display; an explicit choice from outside still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "ru_RU.UTF-8");
}

TWindows::TWindows() {
  Form1 = new TForm1;
  AboutBox = new TAboutBox;
  Form3 = new TForm3;
  Form1->show();
  Form1->activateWindow();
  if (!QTest::qWaitForWindowActive(Form1)) qWarning("Form1 did not become active");
}

TWindows::~TWindows() {
  delete Form3;
  Form3 = nullptr;
  delete AboutBox;
  AboutBox = nullptr;
  delete Form1;
  Form1 = nullptr;
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Letters outside ASCII have no key code of their own here; they come as the key's text.
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

void Enter(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
}

void TextRow(const char* name, std::initializer_list<QString> columns) {
  QTestData& row = QTest::newRow(name);
  for (const QString& column : columns) row << column;
}

void Paste(QWidget* widget, const QString& text) {
  QApplication::clipboard()->setText(text);
  QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

void ClickMenu(QMainWindow* form, QMenu* menu, QAction* action) {
  QMenuBar* bar = form->menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
    qWarning("menu %s did not open", qPrintable(menu->title()));
    return;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

QRect Scaled(const QWidget* form, const QRect& design) {
  const platform::TScale scale = platform::FormScale(form);
  const int left = scale.Apply(design.left());
  const int top = scale.Apply(design.top());
  return QRect(left, top, scale.Apply(design.left() + design.width()) - left,
               scale.Apply(design.top() + design.height()) - top);
}

QColor PaintedPixel(QWidget* widget, QPoint at) {
  // A transparent control shows what its window paints beneath it, so the window is grabbed.
  QWidget* window = widget->window();
  return window->grab().toImage().pixelColor(widget->mapTo(window, at));
}

}  // namespace uitest
