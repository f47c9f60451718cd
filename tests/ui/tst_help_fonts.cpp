// The help text on a machine whose only face is DejaVu Sans: too wide for the lines laid out, so
// the box shows a scroll bar and the whole text can still be reached.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <memory>

#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

const QString OnlyFace = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A private fontconfig setup that sees one face, its cache kept beside the test.
std::unique_ptr<QTemporaryDir> ExposeOnlyDejaVuSans() {
  auto folder = std::make_unique<QTemporaryDir>(QDir::currentPath() + "/fonts-XXXXXX");
  if (!folder->isValid() || !QFile::exists(OnlyFace)) return nullptr;
  QDir(folder->path()).mkdir("faces");
  if (!QFile::link(OnlyFace, folder->filePath("faces/DejaVuSans.ttf"))) return nullptr;
  QFile conf(folder->filePath("fonts.conf"));
  if (!conf.open(QIODevice::WriteOnly)) return nullptr;
  conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                            "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                 .arg(folder->filePath("faces"), folder->filePath("cache"))
                 .toUtf8());
  qputenv("FONTCONFIG_FILE", QFile::encodeName(conf.fileName()));
  return folder;
}

bool Exposed = false;

// Whether the whole of the line is inside the part of the box that shows.
bool Shows(QPlainTextEdit* memo, const QTextBlock& block) {
  QTextCursor at(block);
  const QRect first = memo->cursorRect(at);
  at.movePosition(QTextCursor::EndOfBlock);
  const QRect last = memo->cursorRect(at);
  return first.top() >= 0 && last.bottom() < memo->viewport()->height();
}

}  // namespace

class HelpFontTests : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!Exposed) QSKIP("DejaVu Sans is not installed where fontconfig keeps it");
    windows_ = std::make_unique<uitest::TWindows>();
  }
  void cleanup() { windows_.reset(); }

  void textThatDoesNotFitScrollsToItsEnd() {
    Form3->Show();
    QTRY_VERIFY(Form3->isVisible());
    QPlainTextEdit* memo = Control<QPlainTextEdit>(Form3, "Memo1");
    QCOMPARE(QFontInfo(memo->font()).family(), QString("DejaVu Sans"));
    QScrollBar* bar = memo->verticalScrollBar();
    const QTextBlock firstLine = memo->document()->firstBlock();
    const QTextBlock lastLine = memo->document()->lastBlock();
    // The wide face wraps the lines, so they need more room than the box has.
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(!Shows(memo, lastLine));
    QVERIFY(Shows(memo, firstLine));
    QCOMPARE(memo->horizontalScrollBar()->isVisible(), false);

    // The keyboard reaches the end, and so does the bar.
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(Shows(memo, lastLine));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(Shows(memo, firstLine));
    bar->setValue(bar->maximum());
    QVERIFY(Shows(memo, lastLine));
    // Nothing is cut at the sides either: each line wraps inside the box.
    for (QTextBlock block = firstLine; block.isValid(); block = block.next()) {
      for (int i = 0; i < block.layout()->lineCount(); ++i)
        QVERIFY(block.layout()->lineAt(i).naturalTextWidth() <= memo->viewport()->width());
    }
  }

 private:
  std::unique_ptr<uitest::TWindows> windows_;
};

int main(int argc, char** argv) {
  const auto fonts = ExposeOnlyDejaVuSans();
  Exposed = fonts != nullptr;
  return uitest::Run<HelpFontTests>(argc, argv);
}
#include "tst_help_fonts.moc"
