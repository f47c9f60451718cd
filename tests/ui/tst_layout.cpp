// The three windows' layout at one screen resolution (QT_FONT_DPI, one run per dpi): fonts,
// positions and sizes as designed and scaled, nothing clipped, the banner at its own size.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "platform/controls.h"
#include "platform/forms.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

using uitest::MulDiv;
using uitest::Scaled;

// The form toolkit's 8-point and 14-point faces at 96 dpi.
constexpr int FormFontPixels = 11;
// Points times 96/72, rounded: 8 points are 10.67 pixels, so 11, and 14 points are 18.67, so 19.
constexpr int WebLineFontPixels = 19;

// Data rows carry a name instead of a pointer because Qt Test runs a _data function before init()
// has made that test's windows. A name not listed here yields Form3.
QWidget* Window(const QString& name) {
  if (name == "Form1") return Form1;
  if (name == "AboutBox") return AboutBox;
  return Form3;
}

// The client area: the main window's central widget, the whole of the other two.
QWidget* Client(QWidget* form) {
  // The main window also holds a menu bar, so its own size would be too tall to compare with the
  // designed client area.
  return form == Form1 ? Control<QWidget>(Form1, "centralwidget") : form;
}

// Measures the text as a single line. An empty label passes the width check at any width but must
// still be one line high. A failed check returns from this helper only: the test is marked failed,
// yet the caller runs on.
void VerifyShowsWhole(QLabel* label) {
  QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
           qPrintable(label->objectName()));
  QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->objectName()));
  // A label wide enough for its text would still be clipped if it reached past its parent's edge.
  QVERIFY2(label->parentWidget()->rect().contains(label->geometry()),
           qPrintable(label->objectName()));
}

// The 8 and 4 pixels are the least room left around the caption, in total and not per side. They
// do not grow with the dpi.
void VerifyCaptionFits(QPushButton* button) {
  QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8,
           qPrintable(button->text()));
  QVERIFY2(button->height() >= button->fontMetrics().height() + 4, qPrintable(button->text()));
}

}  // namespace

class LayoutTests : public QObject {
  Q_OBJECT

 private:
  // Held only between init() and cleanup(), so what one test clicks or shows cannot reach the
  // next.
  std::unique_ptr<uitest::TWindows> windows_;
  const int dpi_ = uitest::TestDpi();

 private slots:
  // A failure here keeps Qt Test from running the other functions, so they never measure against a
  // dpi the screen does not have.
  void initTestCase() {
    // What this run is about: the screen at the forced dpi, and no scaling by Qt on top.
    QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), dpi_);
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
  }
  // Runs for each data row as well, not just once per function.
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  // Without this, init() would build the new set while the old one was still alive, since an
  // assignment makes the new object before it frees the old.
  void cleanup() { windows_.reset(); }

  // Client sizes as designed at 96 dpi.
  void fontsFollowTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("client");
    QTest::newRow("Form1") << "Form1" << QSize(536, 329);
    QTest::newRow("AboutBox") << "AboutBox" << QSize(319, 234);
    QTest::newRow("Form3") << "Form3" << QSize(483, 336);
  }
  void fontsFollowTheScreen() {
    QFETCH(QString, window);
    QFETCH(QSize, client);
    QWidget* form = Window(window);
    // At 192 dpi the form's face must be 11 * 192 / 96 = 22 pixels high.
    QCOMPARE(form->font().pixelSize(), MulDiv(FormFontPixels, dpi_, 96));
    QCOMPARE(form->devicePixelRatio(), 1);
    QCOMPARE(Client(form)->size(), Scaled(form, client));
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    // Checks nothing; it leaves the measured sizes in the log of each dpi's run.
    qInfo("%d dpi: %s font %d px, text height %d, client %dx%d", dpi_, qPrintable(window),
          form->font().pixelSize(), uitest::TextHeight(form), Client(form)->width(),
          Client(form)->height());
  }

  // Each rectangle counts from the control's direct parent, as geometry() does, so rows with
  // different parents do not share an origin.
  void mainWindowLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("design");
    QTest::newRow("Image1") << "Image1" << QRect(176, 0, 169, 41);
    QTest::newRow("Panel1") << "Panel1" << QRect(16, 56, 505, 137);
    QTest::newRow("Edit1") << "Edit1" << QRect(32, 32, 161, 21);
    QTest::newRow("Edit2") << "Edit2" << QRect(32, 88, 161, 21);
    QTest::newRow("Edit3") << "Edit3" << QRect(272, 32, 169, 21);
    QTest::newRow("Edit4") << "Edit4" << QRect(272, 88, 169, 21);
    QTest::newRow("Button1") << "Button1" << QRect(24, 208, 193, 41);
    QTest::newRow("Button2") << "Button2" << QRect(24, 280, 193, 41);
  }
  void mainWindowLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, design);
    auto* control = Form1->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // Compared to the pixel, with no tolerance for rounding.
    QCOMPARE(control->geometry(), Scaled(Form1, design));
  }

  // Guards against rounding that depends on position, which could make controls of one designed
  // size differ by a pixel. All four boxes share a height, but their widths match only in pairs:
  // 161 for the first two, 169 for the others.
  void equalDesignedSizesStayEqual() {
    QLineEdit* edit1 = Control<QLineEdit>(Form1, "Edit1");
    QLineEdit* edit3 = Control<QLineEdit>(Form1, "Edit3");
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit2"), edit3, Control<QLineEdit>(Form1, "Edit4")})
      QCOMPARE(edit->height(), edit1->height());
    QCOMPARE(Control<QLineEdit>(Form1, "Edit2")->width(), edit1->width());
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->width(), edit3->width());
    QCOMPARE(Control<QPushButton>(Form1, "Button2")->size(),
             Control<QPushButton>(Form1, "Button1")->size());
  }

  // Only the corner is given, because the size depends on the text and its face. Label5 and Label6
  // must start out empty.
  void mainWindowLabels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("design");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << QPoint(32, 16) << "Вход 1";
    QTest::newRow("Label2") << "Label2" << QPoint(32, 72) << "Вход 2";
    QTest::newRow("Label3") << "Label3" << QPoint(272, 16) << "Выход 1";
    QTest::newRow("Label4") << "Label4" << QPoint(272, 72) << "Выход 2";
    QTest::newRow("Label5") << "Label5" << QPoint(288, 200) << "";
    QTest::newRow("Label6") << "Label6" << QPoint(288, 240) << "";
  }
  void mainWindowLabels() {
    QFETCH(QString, name);
    QFETCH(QPoint, design);
    auto* label = Form1->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QTEST(label->text(), "text");
    // The size passed in is a filler; only the scaled corner is used.
    QCOMPARE(label->pos(), Scaled(Form1, QRect(design, QSize())).topLeft());
    VerifyShowsWhole(label);
    // A label that filled its own background would paint over what lies behind it.
    QVERIFY(!label->autoFillBackground());
  }

  void mainWindowShowsEverythingWhole() {
    VerifyCaptionFits(Control<QPushButton>(Form1, "Button1"));
    VerifyCaptionFits(Control<QPushButton>(Form1, "Button2"));
    // Both refusal captions at once.
    QTest::mouseClick(Control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
    // With nothing typed in, one click must fill both labels. Their fit is checked only
    // afterwards, since the empty texts they start with would prove nothing about width.
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), uitest::Refusal1);
    QCOMPARE(Control<platform::TLabel>(Form1, "Label6")->text(), uitest::Refusal2);
    VerifyShowsWhole(Control<platform::TLabel>(Form1, "Label5"));
    VerifyShowsWhole(Control<platform::TLabel>(Form1, "Label6"));
    // A typed box shows its text's full height.
    for (QLineEdit* edit : {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
                            Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")})
      QVERIFY(edit->contentsRect().height() >= edit->fontMetrics().height());
    // Both menu titles on the one bar line, the client area right below it.
    QMenuBar* bar = Form1->menuBar();
    for (QMenu* menu : {Control<QMenu>(Form1, "N1"), Control<QMenu>(Form1, "N2")}) {
      // actionGeometry() answers in the bar's own coordinates, hence the comparison with rect()
      // and not geometry().
      const QRect title = bar->actionGeometry(menu->menuAction());
      QVERIFY(bar->rect().contains(title));
      QVERIFY(title.width() >= bar->fontMetrics().horizontalAdvance(menu->title()));
    }
    // QRect::bottom() is the last row inside, so a bar 20 pixels high from the top ends at 19 and
    // the client area starts at 20.
    QCOMPARE(Control<QWidget>(Form1, "centralwidget")->geometry().top(),
             bar->geometry().bottom() + 1);
    QCOMPARE(Form1->height(), Control<QWidget>(Form1, "centralwidget")->height() + bar->height());
  }

  void bannerAtItsNaturalSize() {
    const QImage& picture = Control<platform::TImage>(Form1, "Image1")->Picture();
    // The picture is 3 pixels narrower and 2 lower than its designed control, so some background
    // shows even at 96 dpi.
    QCOMPARE(picture.size(), QSize(166, 39));
    const QImage painted = Control<platform::TImage>(Form1, "Image1")->grab().toImage();
    // The control grows with the dpi while the picture does not: at 192 dpi it is 338 by 82 around
    // the same 166 by 39 pixels.
    QCOMPARE(painted.size(), Scaled(Form1, QSize(169, 41)));
    // The picture's own pixels in the top-left corner, the background beyond them.
    for (const QPoint p : {QPoint(0, 0), QPoint(83, 19), QPoint(165, 38)})
      QCOMPARE(painted.pixelColor(p), picture.pixelColor(p));
    const QColor background = Form1->palette().color(QPalette::Window);
    // Three probes: the control's last column, then the first column and the first row past the
    // picture, whose own pixels end at 165 and 38. A stretched or centred picture would miss them.
    QCOMPARE(painted.pixelColor(painted.width() - 1, 10), background);
    QCOMPARE(painted.pixelColor(166, 10), background);
    QCOMPARE(painted.pixelColor(10, 39), background);
  }

  void mainWindowCentredInWholePixels() {
    // The virtual geometry spans all screens of the desktop, and its origin need not be 0, 0, so
    // it is added back below.
    const QRect desktop = Form1->screen()->virtualGeometry();
    const QSize frame = Form1->frameGeometry().size();
    // Half the spare room, cut to a whole pixel: 1920 less a frame of 543 leaves 1377, so 688. A
    // frame larger than the desktop starts at its corner instead of a negative offset.
    const QPoint expected(desktop.x() + std::max(0, (desktop.width() - frame.width()) / 2),
                          desktop.y() + std::max(0, (desktop.height() - frame.height()) / 2));
    QCOMPARE(Form1->frameGeometry().topLeft(), expected);
  }

  void aboutBoxLayout() {
    auto* panel = Control<platform::TPanel>(AboutBox, "Panel1");
    auto* ok = Control<QPushButton>(AboutBox, "OKButton");
    QLabel* label1 = Control<platform::TLabel>(AboutBox, "Label1");
    QLabel* label2 = Control<platform::TLabel>(AboutBox, "Label2");
    QLabel* version = Control<platform::TLabel>(AboutBox, "Version");
    QLabel* webLine = Control<platform::TLabel>(AboutBox, "Label3");
    QCOMPARE(panel->geometry(), Scaled(AboutBox, QRect(8, 8, 305, 185)));
    QCOMPARE(ok->geometry(), Scaled(AboutBox, QRect(127, 196, 75, 25)));
    // The zero sizes here and below are unused, as only the corners are compared.
    QCOMPARE(label1->pos(), Scaled(AboutBox, QRect(64, 16, 0, 0)).topLeft());
    QCOMPARE(label2->pos(), Scaled(AboutBox, QRect(56, 40, 0, 0)).topLeft());
    QCOMPARE(version->pos(), Scaled(AboutBox, QRect(128, 64, 0, 0)).topLeft());
    QCOMPARE(webLine->pos(), Scaled(AboutBox, QRect(8, 96, 0, 0)).topLeft());
    // The web line has a face of its own, and it follows the screen like the form's.
    QCOMPARE(webLine->font().pixelSize(), MulDiv(WebLineFontPixels, dpi_, 96));
    QCOMPARE(version->font().pixelSize(), AboutBox->font().pixelSize());
    // Every line whole inside the panel's bevels.
    for (QLabel* label : {label1, label2, version, webLine}) {
      VerifyShowsWhole(label);
      // The two pixels kept free on each side for the bevel are the same at every dpi.
      QVERIFY2(panel->rect().adjusted(2, 2, -2, -2).contains(label->geometry()),
               qPrintable(label->objectName()));
    }
    VerifyCaptionFits(ok);
  }

  void helpWindowLayout() {
    Form3->Show();
    // The frame's place and size are settled only once the window is on screen, so the corner must
    // not be read before this.
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // The outer corner where it was laid out, at every resolution.
    QCOMPARE(Form3->frameGeometry().topLeft(), QPoint(229, 107));
    QPlainTextEdit* memo = Control<QPlainTextEdit>(Form3, "Memo1");
    QCOMPARE(memo->geometry(), Scaled(Form3, QRect(8, 24, 465, 257)));
    QCOMPARE(Control<QPushButton>(Form3, "Button1")->geometry(),
             Scaled(Form3, QRect(184, 296, 121, 33)));
    VerifyCaptionFits(Control<QPushButton>(Form3, "Button1"));
    // Every line of the text fits the box: nothing below its bottom edge...
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    const QRect lastLine = memo->cursorRect(end);
    // bottom() is the last row used, so it must stay below the height, and the text needs one
    // pixel more than it says.
    QVERIFY2(lastLine.bottom() < memo->viewport()->height(),
             qPrintable(QString("text needs %1 px, box shows %2")
                            .arg(lastLine.bottom() + 1)
                            .arg(memo->viewport()->height())));
    // ...and each shows whole on one line of the box, never ragged.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
      // A block is one paragraph of the text; more than one line in it means that the box wrapped
      // it. A font face wider than the layout allows for would show up here.
      QVERIFY2(
          block.lineCount() == 1,
          qPrintable(QString("line %1 breaks: %2").arg(block.blockNumber() + 1).arg(block.text())));
    }
  }
};

GLOKSON_UI_TEST_MAIN(LayoutTests)
#include "tst_layout.moc"
