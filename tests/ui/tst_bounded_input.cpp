// Edit boxes under huge and clumsy input: too long a text is refused whole on every way in, and
// emptying a box leaves nothing to undo.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include "platform/controls.h"
#include "platform/edit_boxes.h"
#include "ui/Unit1.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

// The text lengths in these tests are worked out from this constant, so they follow the bound when
// it changes.
constexpr qsizetype Limit = platform::MaxEditLength;

enum class TWay { CtrlV, ShiftInsert, ContextMenu, MiddleClick, Drop, InputMethod };
// What another program has put on the clipboard.
enum class TOffered { Nothing, Text, Picture, File };

void Press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The pupil's paste by key or by middle click, of what the clipboard or the selection holds.
void PressPaste(QLineEdit* edit, TWay way) {
  switch (way) {
    case TWay::CtrlV:
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      break;
    case TWay::ShiftInsert:
      QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case TWay::MiddleClick:
      // The press puts the caret at the click before anything is pasted.
      QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
      break;
    default:
      QFAIL("not a paste by key or by middle click");
  }
}

// Brings text into the box the way a pupil would.
void BringIn(QLineEdit* edit, TWay way, const QString& text) {
  switch (way) {
    case TWay::CtrlV:
    case TWay::ShiftInsert:
      QApplication::clipboard()->setText(text);
      PressPaste(edit, way);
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
      uitest::ChooseMenuItem(menu, paste);
      QTRY_VERIFY(!menu->isVisible());
      break;
    }
    case TWay::MiddleClick:
      QApplication::clipboard()->setText(text, QClipboard::Selection);
      PressPaste(edit, way);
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

// Where the box's second character begins.
QPoint SecondCharacter(QLineEdit* edit) {
  const int saved = edit->cursorPosition();
  const int start = edit->selectionStart();
  const int selected = edit->selectionLength();
  edit->setCursorPosition(1);
  const QPoint second = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  if (selected > 0 && saved == start)
    edit->setSelection(start + selected, -selected);
  else if (selected > 0)
    edit->setSelection(start, selected);
  else
    edit->setCursorPosition(saved);
  return second;
}

// What the clipboard or the X selection is given to hold, for QClipboard::setMimeData.
QMimeData* Offer(TOffered offered) {
  auto* data = new QMimeData;
  switch (offered) {
    case TOffered::Nothing:
      break;
    case TOffered::Text:
      data->setText("5");
      break;
    case TOffered::Picture: {
      QImage picture(4, 4, QImage::Format_RGB32);
      picture.fill(Qt::red);
      data->setImageData(picture);
      break;
    }
    case TOffered::File:
      data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/5.txt"))});
      break;
  }
  return data;
}

// A step of a pupil's editing, written as a letter and its text: T typed, P pasted with Ctrl+V,
// D dropped before the box's second character, M the X selection pasted there by a middle click
// and S by one with Shift, A all selected by keys, L one more character selected leftwards, H the
// caret home, Z undone, Y redone.
void Act(QLineEdit* edit, const QString& step) {
  const QString text = step.mid(1);
  switch (step.front().toLatin1()) {
    case 'T':
      uitest::TypeText(edit, text);
      break;
    case 'P':
      QApplication::clipboard()->setText(text);
      PressPaste(edit, TWay::CtrlV);
      break;
    case 'D': {
      QMimeData data;
      data.setText(text);
      const QPoint second = SecondCharacter(edit);
      QDragEnterEvent enter(second, Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &enter);
      QDragMoveEvent move(second, Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &move);
      QDropEvent drop(QPointF(second), Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(edit, &drop);
      break;
    }
    case 'M':
    case 'S':
      QApplication::clipboard()->setText(text, QClipboard::Selection);
      QTest::mouseClick(edit, Qt::MiddleButton,
                        step.front() == u'S' ? Qt::ShiftModifier : Qt::NoModifier,
                        SecondCharacter(edit));
      break;
    case 'A':
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      break;
    case 'L':
      QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
      break;
    case 'H':
      QTest::keyClick(edit, Qt::Key_Home);
      break;
    case 'Z':
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
      break;
    case 'Y':
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      break;
    default:
      QFAIL(qPrintable("unknown step " + step));
  }
}

// What the box shows after each step: its text, the caret and the selection.
QStringList Trace(QLineEdit* edit, const QStringList& steps) {
  // One entry for each step, so that comparing two traces points to the first step where the boxes
  // part. Typing 42 into an empty box gives: T42 -> "42" caret 2 selected "".
  QStringList trace;
  for (const QString& step : steps) {
    Act(edit, step);
    trace << QStringLiteral("%1 -> \"%2\" caret %3 selected \"%4\"")
                 .arg(step, edit->text())
                 .arg(edit->cursorPosition())
                 .arg(edit->selectedText());
  }
  return trace;
}

// The steps in input 1, then in a plain QLineEdit of the same size: both must show the same.
void TraceBesideQtsOwnBox(const QStringList& steps) {
  QLineEdit* edit = Form1->findChild<QLineEdit*>("Edit1");
  QVERIFY(edit != nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  const QStringList guarded = Trace(edit, steps);
  QLineEdit own(Form1);
  own.setGeometry(edit->geometry().translated(0, edit->height() * 3));
  own.show();
  own.setFocus();
  QCOMPARE(Trace(&own, steps), guarded);
}

// The actions of a context menu as a pupil sees them: caption, and whether it can be chosen.
QStringList MenuItems(const QMenu* menu) {
  // Separators get an entry too, so a menu with the same actions grouped differently does not
  // compare equal.
  QStringList items;
  for (const QAction* action : menu->actions())
    items << (action->isSeparator() ? QStringLiteral("----")
                                    : action->text() + (action->isEnabled() ? "" : " (off)"));
  return items;
}
}  // namespace

Q_DECLARE_METATYPE(TWay)
Q_DECLARE_METATYPE(TOffered)

class BoundedInputTests : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around every data row, so each row gets new windows, with no
  // text or undo history from the row before. The clipboard is not reset: a test that depends on
  // it must set or clear it.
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
    // Each way gives two rows, one that must be taken and one that must be refused, so a new way
    // added to the array is tested on both sides of the bound.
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
    // The guard is found as a child object of the box and tells of a refusal by its signal.
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    // A spy that failed to connect would count 0 for ever, which the fitting rows would take for
    // success.
    QVERIFY(refused.isValid());
    uitest::Enter(edit, "42");
    // Exactly as many as fit beside the 42, or one more; digits a number could be read from.
    const QString text = QString(Limit - 2 - (fits ? 1 : 0), u'0') + (fits ? "7" : "77");
    // In the fitting rows the text is Limit - 3 zeros and a 7, so Limit - 2 characters, and with
    // the 42 already there the box is exactly full.
    BringIn(edit, way, text);
    if (QTest::currentTestFailed()) return;
    if (fits) {
      QCOMPARE(refused.count(), 0);
      QCOMPARE(edit->text().size(), Limit);
      // A middle click and a drop insert where the mouse points, not at the caret, so the place of
      // the text within the box is left open.
      QVERIFY(edit->text().contains(text));
    } else {
      // One signal for the whole text, not one for each character that found no room.
      QCOMPARE(refused.count(), 1);
      QCOMPARE(edit->text(), QString("42"));
      // Nothing of it went in: the one undo step left takes back the typed 42.
      edit->undo();
      QCOMPARE(edit->text(), QString());
    }
  }

  // The guarded box takes a paste or a drop itself; what it shows and what undo and redo take
  // back must be what Qt's own box does with the same keys.
  void pastingAndUndoingAsInQtsOwnBox_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("typed, pasted, typed, all undone")
        << QStringList{"T42", "P777", "T5", "Z", "Z", "Z"};
    QTest::newRow("all selected and pasted over, undone, redone")
        << QStringList{"T42", "A", "P777", "Z", "Y"};
    QTest::newRow("part selected by keys, pasted over, undone")
        << QStringList{"T4242", "L", "L", "P7", "T1", "Z", "Z", "Z"};
    QTest::newRow("pasted at the start, then typed")
        << QStringList{"T42", "H", "P7", "T1", "Z", "Z"};
    QTest::newRow("two pastes in a row") << QStringList{"T4", "P7", "P8", "Z", "Z", "Y"};
    QTest::newRow("pasted into the empty box") << QStringList{"P7", "T1", "Z", "Z"};
    QTest::newRow("dropped in, typed, undone") << QStringList{"T42", "D777", "T5", "Z", "Z"};
  }
  void pastingAndUndoingAsInQtsOwnBox() {
    QFETCH(QStringList, steps);
    TraceBesideQtsOwnBox(steps);
  }

  // A middle click pastes the X selection where it is clicked, with Shift too, where Qt's press
  // has first stretched the box's selection to the click.
  void middleClickPastesAsInQtsOwnBox_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("part selected, middle click, undone") << QStringList{"T4242", "L", "M7", "Z"};
    QTest::newRow("all selected, Shift+middle click, typed, undone")
        << QStringList{"T4242", "A", "S7", "T1", "Z", "Z"};
    QTest::newRow("nothing selected, Shift+middle click") << QStringList{"T42", "S7"};
  }
  void middleClickPastesAsInQtsOwnBox() {
    QFETCH(QStringList, steps);
    if (!QApplication::clipboard()->supportsSelection()) {
      QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
      QSKIP("this platform has no X selection to paste");
    }
    TraceBesideQtsOwnBox(steps);
  }

  // The box's menu is made by the guard; it must read and enable as Qt's own menu would.
  void theContextMenuIsQtsOwn_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<TOffered>("offered");
    QTest::newRow("empty box, empty clipboard") << QString() << false << TOffered::Nothing;
    QTest::newRow("empty box, text to paste") << QString() << false << TOffered::Text;
    QTest::newRow("typed, nothing selected") << QString("42") << false << TOffered::Text;
    QTest::newRow("typed, all selected") << QString("42") << true << TOffered::Nothing;
    // Qt's paste takes a list of files as their names, and nothing from a picture.
    QTest::newRow("typed, a picture copied") << QString("42") << false << TOffered::Picture;
    QTest::newRow("empty box, a file copied") << QString() << false << TOffered::File;
  }
  void theContextMenuIsQtsOwn() {
    QFETCH(QString, typed);
    QFETCH(bool, selectAll);
    QFETCH(TOffered, offered);
    QLineEdit* edit = Form1->findChild<QLineEdit*>("Edit2");
    QLineEdit own(Form1);
    QApplication::clipboard()->setMimeData(Offer(offered));
    // Each box made ready just before its menu: clicking into the other would deselect it.
    const auto prepare = [&](QLineEdit* box) {
      box->show();
      QTest::mouseClick(box, Qt::LeftButton);
      uitest::TypeText(box, typed);
      if (selectAll) box->selectAll();
    };
    prepare(edit);
    const QPoint at = edit->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QCoreApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    const QStringList shown = MenuItems(menu);
    menu->close();
    prepare(&own);
    std::unique_ptr<QMenu> qts(own.createStandardContextMenu());
    QCOMPARE(shown, MenuItems(qts.get()));
  }

  // The calls other parts of the program insert with: bounded as the keys are, one undo step.
  void insertingAndPastingByCall_data() {
    QTest::addColumn<bool>("paste");  // PasteInto from the clipboard, else InsertBounded
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("taken");
    const QString fits(Limit - 2, u'0');
    const QString tooLong(Limit - 1, u'0');
    for (const bool paste : {false, true}) {
      const char* how = paste ? "pasted" : "inserted";
      QTest::addRow("%s, up to the limit", how) << paste << fits << false << true;
      QTest::addRow("%s, one more than the limit", how) << paste << tooLong << false << false;
      QTest::addRow("%s over the selection", how) << paste << QString(Limit, u'1') << true << true;
    }
    QTest::newRow("inserted, nothing over the selection") << false << QString() << true << true;
    // Nothing to paste is no refusal.
    QTest::newRow("pasted, nothing on the clipboard") << true << QString() << true << false;
  }
  void insertingAndPastingByCall() {
    QFETCH(bool, paste);
    QFETCH(QString, text);
    QFETCH(bool, selectAll);
    QFETCH(bool, taken);
    QLineEdit* edit = Form1->findChild<QLineEdit*>("Edit3");
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    uitest::Enter(edit, "42");
    if (selectAll) edit->selectAll();
    if (paste && text.isEmpty())
      QApplication::clipboard()->clear();
    else if (paste)
      QApplication::clipboard()->setText(text);
    const bool result = paste ? platform::PasteInto(edit, QClipboard::Clipboard)
                              : platform::InsertBounded(edit, text);
    QCOMPARE(result, taken);
    QCOMPARE(refused.count(), taken || (paste && text.isEmpty()) ? 0 : 1);
    if (!taken) {
      QCOMPARE(edit->text(), QString("42"));
      QCOMPARE(edit->hasSelectedText(), selectAll);
      return;
    }
    QCOMPARE(edit->text(), selectAll ? text : "42" + text);
    // One step back is the box as it was before.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("42"));
  }

  // Nothing offered as text: the box keeps its text and its selection, and says nothing, as Qt's
  // box says nothing (it would paste nothing over the selection; the Windows edit box keeps it).
  void nothingToPasteIsSilent_data() {
    QTest::addColumn<TWay>("way");
    QTest::addColumn<TOffered>("offered");
    for (const auto& [name, way] :
         {std::pair{"Ctrl+V", TWay::CtrlV}, std::pair{"Shift+Insert", TWay::ShiftInsert},
          std::pair{"middle click", TWay::MiddleClick}}) {
      QTest::addRow("%s, empty", name) << way << TOffered::Nothing;
      QTest::addRow("%s, a picture", name) << way << TOffered::Picture;
    }
  }
  void nothingToPasteIsSilent() {
    QFETCH(TWay, way);
    QFETCH(TOffered, offered);
    const QClipboard::Mode mode =
        way == TWay::MiddleClick ? QClipboard::Selection : QClipboard::Clipboard;
    if (mode == QClipboard::Selection && !QApplication::clipboard()->supportsSelection()) {
      QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
      QSKIP("this platform has no X selection to paste");
    }
    QLineEdit* edit = Control<QLineEdit>(Form1, "Edit1");
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    uitest::Enter(edit, "42");
    edit->selectAll();
    QApplication::clipboard()->setMimeData(Offer(offered), mode);
    PressPaste(edit, way);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(edit->text(), QString("42"));
    if (way != TWay::MiddleClick) QCOMPARE(edit->selectedText(), QString("42"));
  }

  // Without an X selection there is nothing a middle click or a call could paste from it.
  void pastingTheSelectionWhereThereIsNone() {
    // The counterpart of the middle click row above: that one is skipped without an X selection,
    // this one with it.
    if (QApplication::clipboard()->supportsSelection()) QSKIP("this platform has an X selection");
    QLineEdit* edit = Form1->findChild<QLineEdit*>("Edit1");
    uitest::Enter(edit, "42");
    QVERIFY(!platform::PasteInto(edit, QClipboard::Selection));
    QCOMPARE(edit->text(), QString("42"));
  }

  void theLimitCountsWhatTheBoxWouldHold_data() {
    QTest::addColumn<qsizetype>("held");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<qsizetype>("pasted");
    QTest::addColumn<bool>("taken");
    // QTest checks that a value has exactly its column's type, hence qsizetype{1} and not a plain
    // 1.
    QTest::newRow("full box, one more") << Limit << false << qsizetype{1} << false;
    QTest::newRow("one short, one more") << Limit - 1 << false << qsizetype{1} << true;
    QTest::newRow("one short, two more") << Limit - 1 << false << qsizetype{2} << false;
    // What counts is the length after the edit: Limit held, less Limit selected, plus Limit
    // pasted, is still Limit.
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
    // Sets the starting text directly and leaves the caret at its end, so the paste is the only
    // edit under test.
    edit->setText(before);
    if (selectAll) edit->selectAll();
    uitest::Paste(edit, QString(pasted, u'5'));
    // One short and one more gives Limit - 1 + 1 = Limit. With all selected only the pasted length
    // remains, and after a refusal the held length.
    QCOMPARE(edit->text().size(), taken ? (selectAll ? pasted : held + pasted) : held);
    // The length alone would not show a refused paste that had replaced some of the spaces.
    if (!taken) QVERIFY(edit->text() == before);
  }

  void typingIntoAFullBoxIsRefusedButEditingWorks() {
    QLineEdit* edit = Control<QLineEdit>(Form1, "Edit1");
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    QTest::mouseClick(edit, Qt::LeftButton);
    // Limit - 1 zeros and a 9 fill the box to the last place.
    uitest::Paste(edit, QString(Limit - 1, u'0') + u'9');
    QCOMPARE(edit->text().size(), Limit);
    QTest::keyClick(edit, Qt::Key_1);
    // A single typed character over the bound is refused with the same signal as a paste.
    QCOMPARE(refused.count(), 1);
    QCOMPARE(edit->text().size(), Limit);
    // Deleting must work in a full box, or the pupil could not get out of it. It frees one place,
    // which the 3 then takes without another refusal.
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
      // One more than an empty box holds. The box must stay empty: a text cut to Limit would fail
      // here.
      uitest::Paste(edit, QString(Limit + 1, u'8'));
      QCOMPARE(edit->text(), QString());
    }
  }

  void pastedTextsUpToTheLimitAreReadAsTyped() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "7");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    Press(Control<QPushButton>(Form1, "Button1"));
    // The outputs for 7 and 5 are kept as the yardstick for the padded texts below. The first is 2
    // x 5 = 10.
    const QString output1 = Control<QLineEdit>(Form1, "Edit3")->text();
    const QString output2 = Control<QLineEdit>(Form1, "Edit4")->text();
    QCOMPARE(output1, QString("10"));

    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit1"), Qt::LeftButton);
    // The old text must be selected: beside the 7, a paste of Limit characters would be refused,
    // the box would still hold 7, and the outputs would match without the long text ever being
    // read.
    Control<QLineEdit>(Form1, "Edit1")->selectAll();
    // Exactly Limit characters, with the digit last. Leading spaces here and leading zeros in the
    // other box must not change the number, and reading must go on to the very end.
    uitest::Paste(Control<QLineEdit>(Form1, "Edit1"), QString(Limit - 1, u' ') + u'7');
    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit2"), Qt::LeftButton);
    Control<QLineEdit>(Form1, "Edit2")->selectAll();
    uitest::Paste(Control<QLineEdit>(Form1, "Edit2"), QString(Limit - 1, u'0') + u'5');
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), output1);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), output2);
    // Label5 shows input 1's refusal, so an empty caption confirms that the padded 7 was accepted.
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), QString());
  }

  void clearingLeavesNothingToUndo() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "42");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit3"), "typed");
    // Button2 empties the boxes. If that were an ordinary edit, Ctrl+Z would bring the old texts
    // back.
    Press(Control<QPushButton>(Form1, "Button2"));
    for (QLineEdit* edit : {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
                            Control<QLineEdit>(Form1, "Edit3")}) {
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
      // The key is tried as well as the flag asked: the box must stay empty when a pupil presses
      // it.
      QCOMPARE(edit->text(), QString());
      QVERIFY(!edit->isUndoAvailable());
    }
  }

  void processingLeavesNothingToUndoInTheOutputs() {
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "4");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit3"), "typed");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit4"), "typed");
    // Both output boxes hold typed text at this moment, so each has an undo step that the results
    // must not leave behind.
    Press(Control<QPushButton>(Form1, "Button1"));
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")}) {
      // Taken after processing and before Ctrl+Z, so the loop shows only that undo changes
      // nothing.
      const QString result = edit->text();
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(edit->text(), result);
    }
    // Rules out that the loop passed on an untouched "typed": the box holds the result, 2 x 5 =
    // 10.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
  }

 private:
  // Owns the windows from init to cleanup; pointers to boxes found in them must not be kept beyond
  // one test row.
  std::unique_ptr<uitest::TWindows> windows_;
};

GLOKSON_UI_TEST_MAIN(BoundedInputTests)
#include "tst_bounded_input.moc"
