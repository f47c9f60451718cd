// Shared by the window tests: offscreen start-up, the three windows, and driving them as a pupil
// does.
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "platform/application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/program.h"

// With LOCPATH set, as the tests set it, glibc's newlocale keeps the search path it builds from
// it on each call; that memory is the C library's, not the program's. Read by LeakSanitizer
// when it is linked in, unused otherwise; the quick unwinder often stops inside the C library
// before newlocale, hence the second name. A pattern matches anywhere in a frame's name, and
// the names are written without glibc's "__" because llvm-symbolizer reports the internal
// name (__argz_add_sep) where addr2line, the only symbolizer a bare machine has, reports the
// public alias (argz_add_sep).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:newlocale\nleak:argz_add_sep\n";
}

namespace uitest {

void PrepareEnvironment() {
  // A test run needs no display; an explicit choice from outside still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef GLOKSON_TEST_LOCPATH
  qputenv("LOCPATH", GLOKSON_TEST_LOCPATH);
#endif
  qunsetenv("LC_NUMERIC");
  qunsetenv("LANG");
  qputenv("LC_ALL", "ru_RU.UTF-8");
}

TWindows::TWindows() {
  platform::TApplication* application = platform::Application();
  CreateProgramForms(*application);
  application->ShowMainForm();
  Form1->activateWindow();
  if (!QTest::qWaitForWindowActive(Form1)) qWarning("Form1 did not become active");
  // The hidden windows come in the loop's first turn, which the wait above has run.
  if (AboutBox == nullptr || Form3 == nullptr) qFatal("the hidden windows were not created");
}

TWindows::~TWindows() { platform::Application()->DestroyForms(); }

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
  ChooseMenuItem(menu, action);
}

void ChooseMenuItem(QMenu* menu, QAction* action) {
  // Qt 6.8's menu takes a release as a choice only once the pointer has moved in it (several
  // motions, or farther than a drag from where the menu first saw it), so that the press that
  // opened it chooses nothing. The pointer crosses the menu to the item, as a real one does. The
  // moves are delivered at once, without running the event loop, so that nothing a test queued
  // for after the click (closing a modal box) runs before it.
  const QPoint at = menu->actionGeometry(action).center();
  const QPoint from(1, 1);
  constexpr int kSteps = 10;
  for (int step = 1; step <= kSteps; ++step) {
    const QPoint to = from + (at - from) * step / kSteps;
    QMouseEvent move(QEvent::MouseMove, to, menu->mapToGlobal(to), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(menu, &move);
  }
  if (menu->activeAction() != action)
    qWarning("item %s was not highlighted under the pointer", qPrintable(action->text()));
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
}

int MulDiv(int value, int numerator, int denominator) {
  // Exact in 64 bits, halves away from zero.
  const long long product = 2LL * value * numerator;
  const long long twice = product >= 0 ? product + denominator : product - denominator;
  return static_cast<int>(twice / (2LL * denominator));
}

int TestDpi() {
  bool ok = false;
  const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI", &ok);
  return ok && dpi > 0 ? dpi : 96;
}

int TextHeight(const QWidget* form) { return QFontMetrics(form->font()).height(); }

QRect Scaled(const QWidget* form, const QRect& design) {
  const int h = TextHeight(form);
  return QRect(MulDiv(design.x(), h, 13), MulDiv(design.y(), h, 13), MulDiv(design.width(), h, 13),
               MulDiv(design.height(), h, 13));
}

QSize Scaled(const QWidget* form, const QSize& design) {
  return Scaled(form, QRect(QPoint(), design)).size();
}

QColor PaintedPixel(QWidget* widget, QPoint at) {
  // A transparent control shows what its window paints beneath it, so the window is grabbed.
  QWidget* window = widget->window();
  return window->grab().toImage().pixelColor(widget->mapTo(window, at));
}

}  // namespace uitest
