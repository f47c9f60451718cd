// The windows on absurd resolutions and small screens (one dpi and one screen per run): the dpi
// is held in range for every font, and each window lies whole on the available area, at its own
// size where that fits, else at the largest size that fits with its proportions, and works.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "platform/desktop_fit.h"
#include "platform/layout_rule.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

namespace {

using uitest::MulDiv;

// Read before the application object exists, which holds an absurd QT_FONT_DPI in range. On an
// X display the runner sets Xft.dpi and names it in GLOKSON_TEST_XFT_DPI.
const int RequestedDpi = [] {
  const int fontDpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
  return fontDpi > 0 ? fontDpi : qEnvironmentVariableIntValue("GLOKSON_TEST_XFT_DPI");
}();

// The range the program promises: half the designed 96 up to Windows' largest scaling.
int ExpectedDpi() { return std::clamp(RequestedDpi > 0 ? RequestedDpi : 96, 48, 480); }

// One step of the fit (1/4096 of the rule's scale) and a menu font a pixel larger: what the
// largest fitting size may leave unused of the area.
constexpr int Slack = 4;

QRect Area() { return QGuiApplication::primaryScreen()->availableVirtualGeometry(); }

QWidget* Client(QWidget* form) {
  auto* mainWindow = qobject_cast<QMainWindow*>(form);
  return mainWindow != nullptr ? mainWindow->centralWidget() : form;
}

QMargins Frame(QWidget* form) { return form->windowHandle()->frameMargins(); }

// The client area the layout rule gives at the expected dpi: 8 points are 11 pixels at 96 dpi,
// and the layout follows the text height of that font over the designed 13.
QSize RuleClient(QWidget* form, const QSize& design) {
  QFont font = form->font();
  font.setPixelSize(std::max(1, MulDiv(11, ExpectedDpi(), 96)));
  const int height = QFontMetrics(font).height();
  return QSize(MulDiv(design.width(), height, 13), MulDiv(design.height(), height, 13));
}

// The menu bar's height at the rule's size: the system's menu font over that width.
int RuleMenuHeight(const QStringList& titles, int width) {
  QMenuBar bar;
  for (const QString& title : titles) bar.addMenu(title);
  bar.setFont(QApplication::font(&bar));
  const int wrapped = bar.heightForWidth(width);
  return wrapped > 0 ? wrapped : bar.sizeHint().height();
}

// What a window must show, whatever its scale; the window's name goes with every failure.
void VerifyWhole(QWidget* form, const QSize& design, int ruleMenuHeight) {
  const QByteArray nameText = form->objectName().toUtf8();
  const char* name = nameText.constData();
  // A window manager frames the window only once it is shown; the window then fits again.
  if (!qEnvironmentVariableIsEmpty("GLOKSON_TEST_WM")) QTRY_VERIFY2(!Frame(form).isNull(), name);
  QTRY_VERIFY_WITH_TIMEOUT(Area().contains(form->frameGeometry()), 5000);
  const QRect area = Area();
  const QRect frame = form->frameGeometry();
  QVERIFY2(area.contains(frame), qPrintable(QString("%1: frame %2,%3 %4x%5 outside the area %6x%7")
                                                .arg(name)
                                                .arg(frame.x())
                                                .arg(frame.y())
                                                .arg(frame.width())
                                                .arg(frame.height())
                                                .arg(area.width())
                                                .arg(area.height())));
  const QSize client = Client(form)->size();
  const QSize rule = RuleClient(form, design);
  const QSize ruleFrame =
      rule.grownBy(Frame(form)) + QSize(0, ruleMenuHeight > 0 ? ruleMenuHeight : 0);
  const bool ruleFits = ruleFrame.width() <= area.width() && ruleFrame.height() <= area.height();
  qInfo("%s: rule client %dx%d (frame %dx%d), shown %dx%d (frame %dx%d) on %dx%d", name,
        rule.width(), rule.height(), ruleFrame.width(), ruleFrame.height(), client.width(),
        client.height(), frame.width(), frame.height(), area.width(), area.height());
  if (ruleFits) {
    // Nothing changes where the window's own size can be shown.
    QCOMPARE(client, rule);
    return;
  }
  // Smaller, with the designed proportions (each side rounded on its own)...
  QVERIFY2(client.width() < rule.width() && client.height() < rule.height(), name);
  QVERIFY2(std::abs(client.width() * design.height() - client.height() * design.width()) <=
               (design.width() + design.height()) / 2,
           qPrintable(QString("%1: %2x%3 is not in proportion to %4x%5")
                          .arg(name)
                          .arg(client.width())
                          .arg(client.height())
                          .arg(design.width())
                          .arg(design.height())));
  // ...and no smaller than it must be: one side fills the area.
  QVERIFY2(frame.width() > area.width() - Slack || frame.height() > area.height() - Slack,
           qPrintable(QString("%1: frame %2x%3 leaves room in %4x%5")
                          .arg(name)
                          .arg(frame.width())
                          .arg(frame.height())
                          .arg(area.width())
                          .arg(area.height())));
}

// Every control lies inside its window's client area and its text inside the control.
void VerifyControlsReachable(QWidget* form) {
  QWidget* client = Client(form);
  for (QWidget* control : client->findChildren<QWidget*>()) {
    if (!control->isVisibleTo(form) || control->window() != form) continue;
    const QRect inClient(control->mapTo(client, QPoint()), control->size());
    QVERIFY2(client->rect().contains(inClient),
             qPrintable(QString("%1.%2 at %3,%4 %5x%6 outside %7x%8")
                            .arg(form->objectName(), control->objectName())
                            .arg(inClient.x())
                            .arg(inClient.y())
                            .arg(inClient.width())
                            .arg(inClient.height())
                            .arg(client->width())
                            .arg(client->height())));
    if (auto* label = qobject_cast<QLabel*>(control);
        label != nullptr && !label->text().isEmpty()) {
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
               qPrintable(label->objectName()));
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()),
               qPrintable(button->objectName()));
      QVERIFY2(button->height() >= button->fontMetrics().height(),
               qPrintable(button->objectName()));
    }
  }
}

// Where a form's frame belongs when it is centred on this desktop and kept inside its area.
QPoint CentredInside(QWidget* form, const QRect& desktop, const QRect& area) {
  const QSize frame = form->frameGeometry().size();
  const QPoint centred = desktop.topLeft() + platform::CenteredOnDesktop(frame, desktop.size());
  return QPoint(std::clamp(centred.x(), area.left(), area.right() + 1 - frame.width()),
                std::clamp(centred.y(), area.top(), area.bottom() + 1 - frame.height()));
}

// A quarter of the available area, as a screen that shrinks while the program runs leaves it.
QRect ShrunkArea() {
  const QRect area = Area();
  return QRect(area.topLeft(), area.size() / 2);
}

}  // namespace

class ScreenFitTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::TWindows> windows_;

  QMenuBar* Bar() { return Form1->menuBar(); }
  QMenu* Menu(const char* name) { return Form1->findChild<QMenu*>(name); }
  QAction* Action(const char* name) { return Form1->findChild<QAction*>(name); }
  int RuleMenu(int clientWidth) {
    return RuleMenuHeight({Menu("N1")->title(), Menu("N2")->title()}, clientWidth);
  }

 private slots:
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void dpiHeldInRangeForEveryFont() {
    const int dpi = ExpectedDpi();
    QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), dpi);
    // The form font follows it (at most: a window too large for the screen takes a smaller one).
    QVERIFY(Form1->font().pixelSize() <= MulDiv(11, dpi, 96));
    // Qt's own fonts are sized in points from that dpi, the menu bar's among them.
    for (const QFont& font :
         {QApplication::font(), QApplication::font(Bar()), Bar()->font(), Menu("N2")->font()}) {
      const int pixels = QFontInfo(font).pixelSize();
      const double points = std::max(font.pointSizeF(), QApplication::font(Bar()).pointSizeF());
      QVERIFY2(pixels >= 1 && pixels <= qCeil(points * dpi / 72) + 1,
               qPrintable(QString("%1 px at %2 dpi").arg(pixels).arg(dpi)));
    }
    qInfo("requested %d dpi, running at %d; form font %d px, menu bar %d px", RequestedDpi, dpi,
          Form1->font().pixelSize(), QFontInfo(Bar()->font()).pixelSize());
  }

  void mainWindowFitsAndWorks() {
    VerifyWhole(Form1, QSize(536, 329), RuleMenu(RuleClient(Form1, QSize(536, 329)).width()));
    VerifyControlsReachable(Form1);
    // Centred on the desktop, moved in only if it would stick out of the available area.
    const QRect desktop = Form1->screen()->virtualGeometry();
    const QSize frame = Form1->frameGeometry().size();
    const QPoint centred(desktop.x() + std::max(0, (desktop.width() - frame.width()) / 2),
                         desktop.y() + std::max(0, (desktop.height() - frame.height()) / 2));
    const QRect area = Area();
    QTRY_COMPARE(Form1->frameGeometry().topLeft(),
                 QPoint(std::clamp(centred.x(), area.left(), area.right() + 1 - frame.width()),
                        std::clamp(centred.y(), area.top(), area.bottom() + 1 - frame.height())));
    // Both menu titles on the bar, the bar on the window.
    QMenuBar* bar = Bar();
    QVERIFY(Form1->rect().contains(bar->geometry()));
    for (const char* name : {"N1", "N2"}) {
      const QRect title = bar->actionGeometry(Menu(name)->menuAction());
      QVERIFY2(bar->rect().contains(title), name);
      QVERIFY2(title.width() >= bar->fontMetrics().horizontalAdvance(Menu(name)->title()), name);
    }
    // It still does its work.
    auto* edit1 = Form1->findChild<QLineEdit*>("Edit1");
    auto* edit2 = Form1->findChild<QLineEdit*>("Edit2");
    uitest::Enter(edit1, "4");
    uitest::Enter(edit2, "5");
    QTest::mouseClick(Form1->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(Form1->findChild<QLineEdit*>("Edit3")->text(), QString("10"));
    QCOMPARE(Form1->findChild<QLineEdit*>("Edit4")->text(), QString("2"));
    QTest::mouseClick(Form1->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(edit1->text(), QString());
    QCOMPARE(Form1->findChild<QLineEdit*>("Edit3")->text(), QString());
  }

  void menuOpensOnTheScreen() {
    QMenu* menu = Menu("N2");
    QMenuBar* bar = Bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY2(Area().contains(menu->geometry()),
             qPrintable(QString("menu %1x%2").arg(menu->width()).arg(menu->height())));
    // Each item can be clicked and shows its text's height; the style's margins, which follow
    // the dpi and not the font, may make an item wider than the popup the screen allows.
    for (const char* name : {"N4", "N5"}) {
      const QRect item = menu->actionGeometry(Action(name)) & menu->rect();
      QVERIFY2(!item.isEmpty() && item.height() >= menu->fontMetrics().height(), name);
    }
    menu->close();
  }

  void helpWindowFitsAndWorks() {
    uitest::ClickMenu(Form1, Menu("N2"), Action("N5"));
    QTRY_VERIFY(Form3->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    VerifyWhole(Form3, QSize(483, 336), 0);
    VerifyControlsReachable(Form3);
    // Where it was laid out, or moved in only as far as the area needs.
    const QRect area = Area();
    const QSize frame = Form3->frameGeometry().size();
    QTRY_COMPARE(Form3->frameGeometry().topLeft(),
                 QPoint(std::clamp(229, area.left(), area.right() + 1 - frame.width()),
                        std::clamp(107, area.top(), area.bottom() + 1 - frame.height())));
    QVERIFY(Form3->findChild<QPlainTextEdit*>("Memo1")->hasFocus());
    QTest::mouseClick(Form3->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(!Form3->isVisible());
  }

  // The fit and the centring are two filters; either may see the showing first.
  void fitAndCentringInEitherOrder_data() {
    QTest::addColumn<bool>("centringFirst");
    QTest::newRow("centring installed first") << true;
    QTest::newRow("fit installed first") << false;
  }

  void fitAndCentringInEitherOrder() {
    QFETCH(bool, centringFirst);
    // Never fits, and out of the area's proportion: the fit leaves room on one side, where the
    // centring shows.
    QWidget form;
    form.setObjectName("plain");
    form.setProperty("clientSize", QSize(Area().width() * 3, Area().height() * 2));
    platform::TFormLayout layout(&form, &form);
    layout.ApplyRule();
    layout.FixRuleSize();
    if (centringFirst) platform::CentreOnDesktop(&form);
    platform::FitToDesktop(std::move(layout), platform::TPosition::DesktopCenter, QPoint());
    if (!centringFirst) platform::CentreOnDesktop(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!qEnvironmentVariableIsEmpty("GLOKSON_TEST_WM")) QTRY_VERIFY(!Frame(&form).isNull());
    QTRY_VERIFY(Area().contains(form.frameGeometry()));
    QTRY_COMPARE(form.frameGeometry().topLeft(),
                 CentredInside(&form, form.screen()->virtualGeometry(), Area()));
  }

  // What the screens report when their size changes, given directly: no platform here can shrink
  // its screen through Qt's public interface.
  void windowsFollowTheScreensSize() {
    const QSize ruleMain = Client(Form1)->size();
    uitest::ClickMenu(Form1, Menu("N2"), Action("N5"));
    QTRY_VERIFY(Form3->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    if (!qEnvironmentVariableIsEmpty("GLOKSON_TEST_WM")) QTRY_VERIFY(!Frame(Form3).isNull());
    const QSize ruleHelp = Client(Form3)->size();
    // The user has moved the main window out of where a smaller screen would have it.
    const QRect area = Area();
    const QRect shrunk = ShrunkArea();
    Form1->move(area.right() - Form1->width() / 2, area.bottom() - Form1->height() / 2);
    for (QWidget* form : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form3)})
      platform::FollowDesktopChange(form, shrunk, shrunk);
    for (QWidget* form : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form3)}) {
      QTRY_VERIFY2(shrunk.contains(form->frameGeometry()), qPrintable(form->objectName()));
      VerifyControlsReachable(form);
    }
    QTRY_COMPARE(Form1->frameGeometry().topLeft(), CentredInside(Form1, shrunk, shrunk));
    // The help window stays where it is laid out, moved in only as far as the area needs.
    const QSize helpFrame = Form3->frameGeometry().size();
    QTRY_COMPARE(Form3->frameGeometry().topLeft(),
                 QPoint(std::clamp(229, shrunk.left(), shrunk.right() + 1 - helpFrame.width()),
                        std::clamp(107, shrunk.top(), shrunk.bottom() + 1 - helpFrame.height())));
    // The screen grows back, as its own signal tells: each window has its own size again, and
    // the main window is centred again at it where it had to shrink.
    const bool mainShrank = Client(Form1)->size() != ruleMain;
    const QPoint mainAt = Form1->frameGeometry().topLeft();
    QScreen* screen = QGuiApplication::primaryScreen();
    emit screen->availableGeometryChanged(area);
    QTRY_COMPARE(Client(Form1)->size(), ruleMain);
    QTRY_COMPARE(Client(Form3)->size(), ruleHelp);
    QTRY_COMPARE(
        Form1->frameGeometry().topLeft(),
        mainShrank ? CentredInside(Form1, Form1->screen()->virtualGeometry(), area) : mainAt);
    QTRY_VERIFY(area.contains(Form3->frameGeometry()));
  }

  void aboutBoxFitsAndCloses() {
    bool inspected = false;
    QTimer::singleShot(0, this, [&] {
      // Closed whatever the checks find, so that the modal loop ends.
      const auto close = qScopeGuard([] { AboutBox->reject(); });
      QTRY_VERIFY(AboutBox->isVisible());
      inspected = true;
      VerifyWhole(AboutBox, QSize(319, 234), 0);
      VerifyControlsReachable(AboutBox);
      QTest::mouseClick(AboutBox->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    uitest::ClickMenu(Form1, Menu("N2"), Action("N4"));
    // The box is modal: the menu click returns once it has closed.
    QTRY_VERIFY(!AboutBox->isVisible());
    QVERIFY(inspected);
  }
};

GLOKSON_UI_TEST_MAIN(ScreenFitTests)
#include "tst_screen_fit.moc"
