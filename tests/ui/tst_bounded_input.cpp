// Edit boxes under huge and clumsy input: too long a text is refused whole on every way in, and
// emptying a box leaves nothing to undo.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "platform/controls.h"
#include "platform/edit_boxes.h"
#include "ui/Unit1.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

constexpr qsizetype Limit = platform::MaxEditLength;

enum class TWay { CtrlV, ShiftInsert, ContextMenu, MiddleClick, Drop, InputMethod };

void Press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Brings text into the box the way a pupil would.
void BringIn(QLineEdit* edit, TWay way, const QString& text) {
  switch (way) {
    case TWay::CtrlV:
      QApplication::clipboard()->setText(text);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      break;
    case TWay::ShiftInsert:
      QApplication::clipboard()->setText(text);
      QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case TWay::ContextMenu: {
      QApplication::clipboard()->setText(text);
      const QPoint at = edit->rect().center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
      QCoreApplication::sendEvent(edit, &event);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      // The item a pupil reads as "Paste", in whatever language Qt speaks here.
      const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
      QAction* paste = nullptr;
      for (QAction* action : menu->actions())
        if (action->text().section(u'\t', 0, 0) == caption) paste = action;
      QVERIFY(paste != nullptr);
      QVERIFY(paste->isEnabled());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
      QTRY_VERIFY(!menu->isVisible());
      break;
    }
    case TWay::MiddleClick:
      QApplication::clipboard()->setText(text, QClipboard::Selection);
      QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
      break;
    case TWay::Drop: {
      QMimeData data;
      data.setText(text);
      const QPointF at = edit->rect().center();
      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &enter);
      QVERIFY(enter.isAccepted());
      QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &move);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &drop);
      break;
    }
    case TWay::InputMethod: {
      QInputMethodEvent event;
      event.setCommitString(text);
      QCoreApplication::sendEvent(edit, &event);
      break;
    }
  }
}

}  // namespace

Q_DECLARE_METATYPE(TWay)

class BoundedInputTests : public QObject {
  Q_OBJECT

 private slots:
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void everyWayInTakesTheLongestTextWholeAndRefusesALongerOne_data() {
    QTest::addColumn<TWay>("way");
    QTest::addColumn<bool>("fits");
    const std::pair<const char*, TWay> ways[] = {{"Ctrl+V", TWay::CtrlV},
                                                 {"Shift+Insert", TWay::ShiftInsert},
                                                 {"context menu", TWay::ContextMenu},
                                                 {"middle click", TWay::MiddleClick},
                                                 {"drop", TWay::Drop},
                                                 {"input method", TWay::InputMethod}};
    for (const auto& [name, way] : ways) {
      QTest::addRow("%s, fits", name) << way << true;
      QTest::addRow("%s, one too many", name) << way << false;
    }
  }
  void everyWayInTakesTheLongestTextWholeAndRefusesALongerOne() {
    QFETCH(TWay, way);
    QFETCH(bool, fits);
    if (way == TWay::MiddleClick && !QApplication::clipboard()->supportsSelection()) {
      // X11 has one; the run there must not pass by skipping.
      QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
      QSKIP("this platform has no X selection to paste");
    }
    QLineEdit* edit = Control<QLineEdit>(Form1, "Edit1");
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    QVERIFY(refused.isValid());
    uitest::Enter(edit, "42");
    // Exactly as many as fit beside the 42, or one more; digits a number could be read from.
    const QString text = QString(Limit - 2 - (fits ? 1 : 0), u'0') + (fits ? "7" : "77");
    BringIn(edit, way, text);
    if (QTest::currentTestFailed()) return;
    if (fits) {
      QCOMPARE(refused.count(), 0);
      QCOMPARE(edit->text().size(), Limit);
      QVERIFY(edit->text().contains(text));
    } else {
      QCOMPARE(refused.count(), 1);
      QCOMPARE(edit->text(), QString("42"));
      // Nothing of it went in: the one undo step left takes back the typed 42.
      edit->undo();
      QCOMPARE(edit->text(), QString());
    }
  }

  void theLimitCountsWhatTheBoxWouldHold_data() {
    QTest::addColumn<qsizetype>("held");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<qsizetype>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("full box, one more") << Limit << false << qsizetype{1} << false;
    QTest::newRow("one short, one more") << Limit - 1 << false << qsizetype{1} << true;
    QTest::newRow("one short, two more") << Limit - 1 << false << qsizetype{2} << false;
    QTest::newRow("full box selected, replaced whole") << Limit << true << Limit << true;
    QTest::newRow("empty box, a hundred times the limit")
        << qsizetype{0} << false << 100 * Limit << false;
  }
  void theLimitCountsWhatTheBoxWouldHold() {
    QFETCH(qsizetype, held);
    QFETCH(bool, selectAll);
    QFETCH(qsizetype, pasted);
    QFETCH(bool, taken);
    QLineEdit* edit = Control<QLineEdit>(Form1, "Edit2");
    QTest::mouseClick(edit, Qt::LeftButton);
    const QString before(held, u' ');
    edit->setText(before);
    if (selectAll) edit->selectAll();
    uitest::Paste(edit, QString(pasted, u'5'));
    QCOMPARE(edit->text().size(), taken ? (selectAll ? pasted : held + pasted) : held);
    if (!taken) QVERIFY(edit->text() == before);
  }

  void typingIntoAFullBoxIsRefusedButEditingWorks() {
    QLineEdit* edit = Control<QLineEdit>(Form1, "Edit1");
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    QTest::mouseClick(edit, Qt::LeftButton);
    uitest::Paste(edit, QString(Limit - 1, u'0') + u'9');
    QCOMPARE(edit->text().size(), Limit);
    QTest::keyClick(edit, Qt::Key_1);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(edit->text().size(), Limit);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text().size(), Limit - 1);
    QTest::keyClick(edit, Qt::Key_3);
    QCOMPARE(refused.count(), 1);
    QVERIFY(edit->text().endsWith(u'3'));
  }

  // The output boxes take typing and pasting like the inputs, and are bounded the same.
  void everyBoxIsBounded() {
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
          Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")}) {
      QTest::mouseClick(edit, Qt::LeftButton);
      uitest::Paste(edit, QString(Limit + 1, u'8'));
      QCOMPARE(edit->text(), QString());
    }
  }

  void pastedTextsUpToTheLimitAreReadAsTyped() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "7");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    Press(Control<QPushButton>(Form1, "Button1"));
    const QString output1 = Control<QLineEdit>(Form1, "Edit3")->text();
    const QString output2 = Control<QLineEdit>(Form1, "Edit4")->text();
    QCOMPARE(output1, QString("10"));

    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit1"), Qt::LeftButton);
    Control<QLineEdit>(Form1, "Edit1")->selectAll();
    uitest::Paste(Control<QLineEdit>(Form1, "Edit1"), QString(Limit - 1, u' ') + u'7');
    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit2"), Qt::LeftButton);
    Control<QLineEdit>(Form1, "Edit2")->selectAll();
    uitest::Paste(Control<QLineEdit>(Form1, "Edit2"), QString(Limit - 1, u'0') + u'5');
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), output1);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), output2);
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), QString());
  }

  void clearingLeavesNothingToUndo() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "42");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit3"), "typed");
    Press(Control<QPushButton>(Form1, "Button2"));
    for (QLineEdit* edit : {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
                            Control<QLineEdit>(Form1, "Edit3")}) {
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(edit->text(), QString());
      QVERIFY(!edit->isUndoAvailable());
    }
  }

  void processingLeavesNothingToUndoInTheOutputs() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "4");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit3"), "typed");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit4"), "typed");
    Press(Control<QPushButton>(Form1, "Button1"));
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")}) {
      const QString result = edit->text();
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(edit->text(), result);
    }
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
  }

 private:
  std::unique_ptr<uitest::TWindows> windows_;
};

GLOKSON_UI_TEST_MAIN(BoundedInputTests)
#include "tst_bounded_input.moc"
