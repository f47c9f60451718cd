// Pastes and drops from another program on X11: the text comes in one transfer, whole or not at
// all, whether its owner answers, answers slowly in chunks, fails part-way or never answers.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "platform/edit_boxes.h"
#include "ui/Unit1.h"
#include "ui_test_support.h"

namespace {

enum class TWay { CtrlV, ShiftInsert, MiddleClick, ContextMenu, Drop };

// The other program (tests/x11/x_owner.cpp), its report read line by line as it comes.
class TOwner {
 public:
  explicit TOwner(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(GLOKSON_X_OWNER), arguments);
  }
  ~TOwner() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  TOwner(const TOwner&) = delete;
  TOwner& operator=(const TOwner&) = delete;

  const QStringList& Lines() {
    while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    return lines_;
  }
  bool Said(const QString& start) {
    for (const QString& line : Lines())
      if (line.startsWith(start)) return true;
    return false;
  }
  // Conversions asked of it, the list of targets apart.
  int Requests(bool targets) {
    int count = 0;
    for (const QString& line : Lines())
      if (line.startsWith(QLatin1String("request ")) &&
          (line == QLatin1String("request TARGETS")) == targets)
        ++count;
    return count;
  }

 private:
  QProcess process_;
  QStringList lines_;
};

QLineEdit* Edit(const char* name) { return Form1->findChild<QLineEdit*>(QLatin1String(name)); }

void ClickPasteItem(QLineEdit* edit) {
  const QPoint at = edit->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
  QCoreApplication::sendEvent(edit, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu != nullptr);
  const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
  QAction* paste = nullptr;
  for (QAction* action : menu->actions())
    if (action->text().section(u'\t', 0, 0) == caption) paste = action;
  QVERIFY(paste != nullptr);
  if (!paste->isEnabled()) {
    // Nothing offered: the item is off, as in Qt's own menu, and nothing can be pasted.
    menu->close();
    return;
  }
  uitest::ChooseMenuItem(menu, paste);
  QTRY_VERIFY(!menu->isVisible());
}

}  // namespace

Q_DECLARE_METATYPE(TWay)

class PasteTransferTests : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // This program is run only on the X11 platform, where other programs hold the selections.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void anotherProgramsTextComesInOneTransferOrNotAtAll_data() {
    QTest::addColumn<TWay>("way");
    QTest::addColumn<QStringList>("owner");
    QTest::addColumn<QString>("offered");  // what the box must get, or empty: nothing
    QTest::addColumn<int>("beeps");
    const QString digits = QStringLiteral("1234567");
    const QString chunked = QString(20000, u'7');
    const QString russian = QStringLiteral("Вход 1 ё");
    const QStringList text{"--repeat", "7", "20000"};
    struct TRow {
      const char* name;
      TWay way;
      QStringList owner;
      QString offered;
      int beeps = -1;  // when nothing comes: one, unless there was nothing to try
    };
    const TRow rows[] = {
        {"Ctrl+V, the owner answers", TWay::CtrlV, {"--repeat", "7", "20000"}, chunked},
        {"Shift+Insert, the owner answers", TWay::ShiftInsert, text, chunked},
        {"context menu, the owner answers", TWay::ContextMenu, text, chunked},
        {"middle click, the owner answers", TWay::MiddleClick,
         QStringList{"--selection", "PRIMARY"} + text, chunked},
        {"Ctrl+V, in 4 KiB chunks", TWay::CtrlV, QStringList{"--incr", "4096", "50"} + text,
         chunked},
        {"middle click, in 4 KiB chunks", TWay::MiddleClick,
         QStringList{"--selection", "PRIMARY", "--incr", "4096", "50"} + text, chunked},
        // An owner that lists nothing offers nothing to paste, as to Qt's box: no beep, and
        // Qt's menu too has its paste item off.
        {"Ctrl+V, the owner never answers", TWay::CtrlV, QStringList{"--answer", "none"} + text,
         QString(), 0},
        {"context menu, the owner never answers", TWay::ContextMenu,
         QStringList{"--answer", "none"} + text, QString(), 0},
        {"middle click, the owner never answers", TWay::MiddleClick,
         QStringList{"--selection", "PRIMARY", "--answer", "none"} + text, QString(), 0},
        {"Ctrl+V, the owner lists its targets, then never sends", TWay::CtrlV,
         QStringList{"--answer", "targets"} + text, QString()},
        {"Ctrl+V, the chunks stop part-way", TWay::CtrlV,
         QStringList{"--incr", "4096", "0", "--stall-after", "2"} + text, QString()},
        {"Ctrl+V, UTF-8 text", TWay::CtrlV, {"--text", russian}, russian},
        {"Ctrl+V, Latin-1 STRING",
         TWay::CtrlV,
         {"--targets", "STRING", "--latin1", QStringLiteral("caf\u00e9")},
         QStringLiteral("caf\u00e9")},
        {"Ctrl+V, only Qt's UTF-8 target",
         TWay::CtrlV,
         {"--targets", "text/plain;charset=utf-8", "--text", russian},
         russian},
        {"Ctrl+V, one character more than the box takes",
         TWay::CtrlV,
         {"--repeat", "7", QString::number(platform::MaxEditLength - 1)},
         QString()},
        // The owner's list holds TARGETS and UTF8_STRING besides the targets added.
        {"Ctrl+V, as many formats as the bound",
         TWay::CtrlV,
         {"--text", digits, "--more-targets", QString::number(platform::MaxOfferedFormats - 2)},
         digits},
        {"Ctrl+V, one format more than the bound",
         TWay::CtrlV,
         {"--text", digits, "--more-targets", QString::number(platform::MaxOfferedFormats - 1)},
         QString()},
        {"middle click, one format more than the bound",
         TWay::MiddleClick,
         {"--selection", "PRIMARY", "--text", digits, "--more-targets",
          QString::number(platform::MaxOfferedFormats - 1)},
         QString()},
        // The menu's item is off, as for a list without text.
        {"context menu, one format more than the bound",
         TWay::ContextMenu,
         {"--text", digits, "--more-targets", QString::number(platform::MaxOfferedFormats - 1)},
         QString(),
         0},
        {"drop, the source answers", TWay::Drop, {"--text", digits}, digits},
        {"drop, the source never sends its data",
         TWay::Drop,
         {"--answer", "none", "--text", digits},
         QString()},
    };
    for (const TRow& row : rows)
      QTest::newRow(row.name) << row.way << row.owner << row.offered
                              << (row.beeps >= 0          ? row.beeps
                                  : row.offered.isEmpty() ? 1
                                                          : 0);
  }
  void anotherProgramsTextComesInOneTransferOrNotAtAll() {
    QFETCH(TWay, way);
    QFETCH(QStringList, owner);
    QFETCH(QString, offered);
    QFETCH(int, beeps);
    QLineEdit* edit = Edit("Edit1");
    QVERIFY(edit != nullptr);
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    QVERIFY(refused.isValid());
    uitest::Enter(edit, "42");
    // The caret between the two digits: every way in puts the text there.
    QTest::keyClick(edit, Qt::Key_Left);
    const QPoint between = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
    QStringList arguments = owner;
    if (way == TWay::Drop) {
      const QPoint root = edit->mapToGlobal(between);
      arguments << "--drop" << QString::number(Form1->winId()) << QString::number(root.x())
                << QString::number(root.y());
    }
    TOwner other(arguments);
    if (way == TWay::Drop) {
      // Qt answers the drop from its event loop, and tells the source when it is done with it.
      QTRY_VERIFY_WITH_TIMEOUT(other.Said("finished"), 20000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(other.Said("ready"), 10000);
      // Qt forgets the last owner's formats when it hears of the new owner.
      QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
      switch (way) {
        case TWay::CtrlV:
          QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
          break;
        case TWay::ShiftInsert:
          QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
          break;
        case TWay::MiddleClick:
          QTest::mouseClick(edit, Qt::MiddleButton, {}, between);
          break;
        case TWay::ContextMenu:
          ClickPasteItem(edit);
          if (QTest::currentTestFailed()) return;
          break;
        case TWay::Drop:
          break;
      }
    }
    // The owner hears of every request it got before the paste ended.
    QTest::qWait(200);
    if (!offered.isEmpty()) {
      QCOMPARE(edit->text(), "4" + offered + "2");
      QCOMPARE(refused.count(), beeps);
      QCOMPARE(other.Requests(false), 1);
    } else {
      QCOMPARE(edit->text(), QString("42"));
      QCOMPARE(refused.count(), beeps);
      // One wait at most: either the list of targets or the data went unanswered, not both.
      QVERIFY2(other.Requests(false) <= 1, qPrintable(other.Lines().join(u',')));
    }
    // The list of targets is asked for once by the guard and once more by Qt's transfer.
    QVERIFY2(other.Requests(true) <= 2, qPrintable(other.Lines().join(u',')));
  }

  // Ctrl+Shift+Insert means the X selection where Qt's own box takes it so, and the clipboard
  // elsewhere; the guarded box follows Qt's.
  void ctrlShiftInsertPastesWhatQtsOwnBoxPastes() {
    QLineEdit* edit = Edit("Edit1");
    QLineEdit reference;
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard"), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("selection"), QClipboard::Selection);
    QTest::keyClick(&reference, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    const QString expected = reference.text();
    QVERIFY(!expected.isEmpty());
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->text(), expected);
  }

 private:
  std::unique_ptr<uitest::TWindows> windows_;
};

GLOKSON_UI_TEST_MAIN(PasteTransferTests)
#include "tst_paste_transfer.moc"
