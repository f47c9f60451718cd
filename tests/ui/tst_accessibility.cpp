// The windows through a screen reader's eyes: what each press tells it, the edit boxes' bound
// through the accessibility interface, the focus report before Tab's selection, Enter on buttons.
#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtPlugin>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "platform/edit_boxes.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

constexpr qsizetype Limit = platform::MaxEditLength;

struct TRecorded {
  QAccessible::Event type;
  QObject* object;
  QAccessible::Role role;
  QString text;
};

std::vector<TRecorded>& Recorded() {
  static std::vector<TRecorded> recorded;
  return recorded;
}

// Qt hands its accessibility events to the platform's bridges; Qt's update handler is consulted
// only while a platform bridge reports a screen reader, which the offscreen platform never does.
// This bridge records what a screen reader's bridge would be given.
class TRecordingBridge : public QAccessibleBridge {
 public:
  void setRootObject(QAccessibleInterface*) override {}
  void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
    QAccessibleInterface* accessible = event->accessibleInterface();
    TRecorded entry{event->type(), event->object(),
                    accessible != nullptr ? accessible->role() : QAccessible::NoRole, QString()};
    if (event->type() == QAccessible::ValueChanged) {
      const QVariant value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
      if (value.typeId() == QMetaType::QString) entry.text = value.toString();
    } else if (accessible != nullptr) {
      entry.text = accessible->text(QAccessible::Name);
    }
    Recorded().push_back(entry);
  }
};

}  // namespace

class TRecordingBridgePlugin : public QAccessibleBridgePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "recording_bridge.json")

 public:
  // Qt keeps its bridges to the end and never deletes them; kept here, this one stays reachable.
  QAccessibleBridge* create(const QString&) override {
    static TRecordingBridge* bridge = new TRecordingBridge;
    return bridge;
  }
};

Q_IMPORT_PLUGIN(TRecordingBridgePlugin)

namespace {

// A value change carrying a text, of something that has no text value: what UI Automation
// raises as a notification.
bool IsWindowsAnnouncement(const TRecorded& entry) {
  return entry.type == QAccessible::ValueChanged && !entry.text.isEmpty() &&
         qobject_cast<QLineEdit*>(entry.object) == nullptr;
}
// A notification shown: what Orca speaks.
bool IsLinuxAnnouncement(const TRecorded& entry) {
  return entry.type == QAccessible::ObjectShow && entry.role == QAccessible::Notification;
}

// What the screen reader was told to announce, in this platform's way.
QStringList Announcements() {
  QStringList said;
  for (const TRecorded& entry : Recorded()) {
#ifdef Q_OS_WIN
    if (IsWindowsAnnouncement(entry)) said << entry.text;
#else
    if (IsLinuxAnnouncement(entry)) said << entry.text;
#endif
  }
  return said;
}

// Announcements made the other platform's way, which this platform's bridge would drop (Qt's
// Linux bridge warns of a value change on a label).
int OtherPlatformsAnnouncements() {
  int count = 0;
  for (const TRecorded& entry : Recorded()) {
#ifdef Q_OS_WIN
    count += IsLinuxAnnouncement(entry) ? 1 : 0;
#else
    count += IsWindowsAnnouncement(entry) ? 1 : 0;
#endif
  }
  return count;
}

// The index of the first event of this type for this object, or -1.
int FirstEvent(QAccessible::Event type, QObject* object) {
  for (size_t i = 0; i < Recorded().size(); ++i)
    if (Recorded()[i].type == type && Recorded()[i].object == object) return static_cast<int>(i);
  return -1;
}

QLineEdit* Box(const char* name) { return Control<QLineEdit>(Form1, name); }
QPushButton* Button(const char* name) { return Control<QPushButton>(Form1, name); }

// One step of what a pupil does after the Tab; CatchUp ends a batch.
struct TStep {
  enum TKind { Type, Click, ShiftClick, Commit, Away, Back, CatchUp } kind;
  QString text;
};
using TSteps = QList<TStep>;

// Lets the program handle everything queued before this call, in order.
bool HandleQueued() {
  bool reached = false;
  const auto reach = [&reached] { reached = true; };
  QMetaObject::invokeMethod(qApp, reach, Qt::QueuedConnection);
  return QTest::qWaitFor([&reached] { return reached; });
}

// What a pupil does, reaching the program in batches, as on a machine that falls behind: every
// event of a batch is queued before any of them is handled, and each goes to whatever has the
// focus when its turn comes, as the window system's events do. Between batches, and at the
// end, the program catches up with what the last batch left it to do. A click is on the box the
// pupil is moving to.
class TBatches {
 public:
  explicit TBatches(QWidget* box)
      : box_(box), form_(box->window()), window_(form_->windowHandle()) {}

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QCoreApplication::postEvent(window_, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(window_, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
  }
  void Play(const TSteps& steps) {
    for (const TStep& step : steps) {
      switch (step.kind) {
        case TStep::Type:
          // Digits and the minus are their own key codes.
          for (const QChar c : step.text) Key(static_cast<Qt::Key>(c.unicode()), {}, QString(c));
          break;
        case TStep::Click:
          Click(Qt::NoModifier);
          break;
        case TStep::ShiftClick:
          Click(Qt::ShiftModifier);
          break;
        case TStep::Commit: {
          // An input method hands its text to the focused object directly.
          const auto commit = [text = step.text] {
            QInputMethodEvent event;
            event.setCommitString(text);
            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
          };
          QMetaObject::invokeMethod(qApp, commit, Qt::QueuedConnection);
          break;
        }
        case TStep::Away:
        case TStep::Back: {
          // The pupil switches to the help window and back: the window system activates it.
          QWindow* window = step.kind == TStep::Away ? Form3->windowHandle() : window_;
          const auto activate = [window] { window->requestActivate(); };
          QMetaObject::invokeMethod(qApp, activate, Qt::QueuedConnection);
          break;
        }
        case TStep::CatchUp:
          CatchUp();
          break;
      }
    }
    CatchUp();
  }

 private:
  // A left click before the box's first character.
  void Click(Qt::KeyboardModifiers modifiers) {
    const QPointF at = box_->mapTo(form_, QPoint(1, box_->height() / 2));
    const QPointF global = form_->mapToGlobal(at);
    for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonRelease, Qt::NoButton}})
      QCoreApplication::postEvent(
          window_, new QMouseEvent(type, at, at, global, Qt::LeftButton, buttons, modifiers));
  }
  // The batch handled, then what it queued.
  static void CatchUp() {
    QVERIFY(HandleQueued());
    QVERIFY(HandleQueued());
  }

  QWidget* box_;
  QWidget* form_;
  QWindow* window_;
};

enum class TPress { Space, Enter, KeypadEnter, Click };
enum class TWrite { SetValue, ReplaceAll, Insert };

// Writes text into a box through its interface as a client's call of that kind does.
void Write(QAccessibleInterface* accessible, TWrite write, const QString& text) {
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  switch (write) {
    case TWrite::SetValue:
      accessible->setText(QAccessible::Value, text);
      break;
    // What AT-SPI's SetTextContents does.
    case TWrite::ReplaceAll:
      editable->replaceText(0, accessible->textInterface()->characterCount(), text);
      break;
    case TWrite::Insert:
      editable->insertText(0, text);
      break;
  }
}

}  // namespace

Q_DECLARE_METATYPE(TPress)
Q_DECLARE_METATYPE(TWrite)
Q_DECLARE_METATYPE(TSteps)

class AccessibilityTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::TWindows> windows_;

 private slots:
  void init() {
    windows_ = std::make_unique<uitest::TWindows>();
    Recorded().clear();
  }
  void cleanup() { windows_.reset(); }

  void eachPressSpeaksItsOutcome_data() {
    QTest::addColumn<QString>("input1");
    QTest::addColumn<QString>("input2");
    QTest::addColumn<TPress>("press");
    QTest::addColumn<QString>("spoken");
    const QString both = uitest::Refusal1 + ". " + uitest::Refusal2;
    QTest::newRow("input 1 refused, Space") << "привет"
                                            << "5" << TPress::Space << uitest::Refusal1;
    QTest::newRow("input 2 refused, Enter") << "5"
                                            << "1000" << TPress::Enter << uitest::Refusal2;
    QTest::newRow("both refused, click") << "привет"
                                         << "1000" << TPress::Click << both;
    QTest::newRow("accepted, Space") << "4"
                                     << "5" << TPress::Space << QString("Выход 1 10. Выход 2 2");
    QTest::newRow("accepted, keypad Enter")
        << "16"
        << "21" << TPress::KeypadEnter << QString("Выход 1 42. Выход 2 4");
  }
  void eachPressSpeaksItsOutcome() {
    QFETCH(QString, input1);
    QFETCH(QString, input2);
    QFETCH(TPress, press);
    QFETCH(QString, spoken);
    uitest::Enter(Box("Edit1"), input1);
    uitest::Enter(Box("Edit2"), input2);
    QPushButton* button = Button("Button1");
    button->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> widgets = Form1->findChildren<QWidget*>();
    Recorded().clear();
    for (int time = 1; time <= 2; ++time) {
      switch (press) {
        case TPress::Space:
          QTest::keyClick(button, Qt::Key_Space);
          break;
        case TPress::Enter:
          QTest::keyClick(button, Qt::Key_Return);
          break;
        case TPress::KeypadEnter:
          QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
          break;
        case TPress::Click:
          QTest::mouseClick(button, Qt::LeftButton);
          break;
      }
      // Each press is spoken, the same outcome again too.
      const QStringList expected(time, spoken);
      QCOMPARE(Announcements(), expected);
    }
    QCOMPARE(OtherPlatformsAnnouncements(), 0);
    QCOMPARE(QApplication::focusWidget(), button);
    // Nothing a pupil sees was added to the window.
    QCOMPARE(Form1->findChildren<QWidget*>(), widgets);
  }

  // A reader that keeps each object's name once read, and updates it only when told the name
  // changed, as Orca 48 does: press after press in one program, every outcome is heard as its
  // own and never as an earlier one.
  void aReaderThatKeepsNamesHearsEachPressOwnOutcome() {
    std::vector<devicecases::TDeviceCase> cases;
    const size_t accepted = std::size(devicecases::Accepted);
    const size_t refused = std::size(devicecases::Refused);
    for (size_t i = 0; i < std::max(accepted, refused); ++i) {
      if (i < accepted) cases.push_back(devicecases::Accepted[i]);
      if (i < refused) cases.push_back(devicecases::Refused[i]);
    }
    QPushButton* button = Button("Button1");
    std::map<QObject*, QString> kept;
    for (const devicecases::TDeviceCase& device : cases) {
      uitest::Enter(Box("Edit1"), QString::fromUtf8(device.input1));
      uitest::Enter(Box("Edit2"), QString::fromUtf8(device.input2));
      button->setFocus(Qt::TabFocusReason);
      Recorded().clear();
      QTest::keyClick(button, Qt::Key_Space);
      QStringList heard;
      for (const TRecorded& entry : Recorded()) {
        if (entry.type == QAccessible::NameChanged) kept[entry.object] = entry.text;
        if (!IsLinuxAnnouncement(entry)) continue;
        const auto known = kept.find(entry.object);
        if (known == kept.end()) {
          kept[entry.object] = entry.text;
          heard << entry.text;
        } else {
          heard << known->second;
        }
      }
      QStringList outcome;
      if (*device.output1 != '\0') {
        outcome << QString("Выход 1 ") + QString::fromUtf8(device.output1)
                << QString("Выход 2 ") + QString::fromUtf8(device.output2);
      }
      for (const char* caption : {device.caption1, device.caption2})
        if (*caption != '\0') outcome << QString::fromUtf8(caption);
#ifdef Q_OS_WIN
      // UI Automation's notification carries its text with it; nothing is kept.
      QCOMPARE(Announcements(), QStringList(outcome.join(". ")));
#else
      QVERIFY2(heard == QStringList(outcome.join(". ")),
               qPrintable(QString::fromUtf8(device.name) + ": heard " + heard.join(" | ")));
#endif
    }
  }

  void clearingIsNotAnOutcome() {
    uitest::Enter(Box("Edit1"), "4");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QCOMPARE(Announcements(), QStringList());
  }

  // A screen reader takes a text event of the focused box for the focus itself; told of the
  // focus only after input 1 was emptied, it would not name the box.
  void clearingReportsTheFocusBeforeEmptying() {
    uitest::Enter(Box("Edit1"), "4");
    QPushButton* button = Button("Button2");
    button->setFocus(Qt::TabFocusReason);
    Recorded().clear();
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), Box("Edit1"));
    QCOMPARE(Box("Edit1")->text(), QString());
    const int focus = FirstEvent(QAccessible::Focus, Box("Edit1"));
    int text = -1;
    for (const QAccessible::Event type :
         {QAccessible::TextRemoved, QAccessible::TextUpdated, QAccessible::TextCaretMoved}) {
      const int at = FirstEvent(type, Box("Edit1"));
      if (at >= 0 && (text < 0 || at < text)) text = at;
    }
    QVERIFY(focus >= 0);
    QVERIFY(text >= 0);
    QVERIFY2(focus < text, "input 1 was emptied before its focus was reported");
  }

  void boxesAreBoundedThroughTheAccessibilityInterface_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<TWrite>("write");
    QTest::addColumn<bool>("fits");
    for (const char* box : {"Edit1", "Edit3"}) {
      for (const auto& [name, write] : {std::pair{"set value", TWrite::SetValue},
                                        std::pair{"set text contents", TWrite::ReplaceAll},
                                        std::pair{"insert text", TWrite::Insert}}) {
        QTest::addRow("%s, %s, the longest", box, name) << QString(box) << write << true;
        QTest::addRow("%s, %s, one too many", box, name) << QString(box) << write << false;
      }
    }
  }
  void boxesAreBoundedThroughTheAccessibilityInterface() {
    QFETCH(QString, box);
    QFETCH(TWrite, write);
    QFETCH(bool, fits);
    QLineEdit* edit = Box(box.toLatin1().constData());
    uitest::Enter(edit, "42");
    // "2" selected from its end, so that the caret is neither where the insert goes nor at an
    // end of the selection Qt would make by itself.
    edit->setSelection(2, -1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(accessible != nullptr);
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable != nullptr);
    const qsizetype length = write == TWrite::Insert ? Limit - 2 : Limit;
    const QString text(length + (fits ? 0 : 1), u'7');
    Write(accessible, write, text);
    if (fits) {
      QCOMPARE(edit->text().size(), Limit);
      QCOMPARE(edit->text(), write == TWrite::Insert ? text + "42" : text);
    } else {
      QCOMPARE(edit->text(), QString("42"));
      QCOMPARE(edit->selectedText(), QString("2"));
      QCOMPARE(edit->cursorPosition(), 1);
    }
  }

  // What Qt's AT-SPI bridge makes of InsertText(0, "1", 5): the text padded to the length given.
  void aTextPaddedByQtIsRefusedWhole_data() {
    QTest::addColumn<TWrite>("write");
    QTest::newRow("set value") << TWrite::SetValue;
    QTest::newRow("set text contents") << TWrite::ReplaceAll;
    QTest::newRow("insert text") << TWrite::Insert;
  }
  void aTextPaddedByQtIsRefusedWhole() {
    QFETCH(TWrite, write);
    QLineEdit* edit = Box("Edit1");
    uitest::Enter(edit, "42");
    edit->setSelection(2, -1);
    QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                       &platform::TEditLengthGuard::refused);
    QVERIFY(refused.isValid());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable != nullptr);
    QString padded = QStringLiteral("1");
    padded.append(QString(4, QChar(u'\0')));
    Write(accessible, write, padded);
    QCOMPARE(edit->text(), QString("42"));
    QCOMPARE(edit->selectedText(), QString("2"));
    QCOMPARE(edit->cursorPosition(), 1);
    QCOMPARE(refused.count(), 1);
  }

  void theInterfaceReadsTheWholeText() {
    QLineEdit* edit = Box("Edit3");
    uitest::Enter(edit, "10");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QString("Выход 1"));
    QCOMPARE(accessible->text(QAccessible::Value), QString("10"));
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().editable);
    QCOMPARE(text->characterCount(), 2);
    QCOMPARE(text->text(0, 2), QString("10"));
    // A screen reader reads a text run by run: one run must cover all of it, or the characters
    // outside every run go unspoken.
    int start = -1;
    int end = -1;
    for (int offset = 0; offset < 2; ++offset) {
      text->attributes(offset, &start, &end);
      QVERIFY(start <= offset && offset < end);
    }
    QCOMPARE(text->textAtOffset(1, QAccessible::LineBoundary, &start, &end), QString("10"));
    // A line break a paste left in the box is read as it is, though drawn as a space.
    edit->setText("1\n0");
    QCOMPARE(text->text(0, 3), QString("1\n0"));
    edit->setText("10");
    // Deleting through it works as on the box; an empty range, as a screen reader's cut of
    // nothing sends it, deletes nothing and leaves the caret.
    edit->setCursorPosition(1);
    accessible->editableTextInterface()->deleteText(1, 1);
    QCOMPARE(edit->text(), QString("10"));
    QCOMPARE(edit->cursorPosition(), 1);
    accessible->editableTextInterface()->deleteText(0, 1);
    QCOMPARE(edit->text(), QString("0"));
  }

  // A screen reader reads the help text line by line as the window shows it, and nothing it or
  // any other client writes through the interface lands (with no editable interface Qt's AT-SPI
  // bridge writes through the value).
  void theHelpTextIsReadLineByLineAndNeverWritten() {
    Form3->Show();
    QTRY_VERIFY(Form3->isVisible());
    auto* memo = Control<QPlainTextEdit>(Form3, "Memo1");
    // Narrowed, so that its lines wrap as they would in a larger face than the one laid out for.
    memo->resize(memo->width() / 2, memo->height());
    const QString help = memo->toPlainText();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible != nullptr);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->editableTextInterface() == nullptr);
    accessible->setText(QAccessible::Value, "x");
    QCOMPARE(memo->toPlainText(), help);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), help.size());
    QCOMPARE(text->text(0, help.size()), help);
    // The lines follow each other over the whole text, each on one row of the box, going
    // forwards and back; the text wraps, so there are more of them than paragraphs.
    QStringList lines;
    int start = -1;
    int end = -1;
    QString line = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    while (start >= 0) {
      QCOMPARE(start, lines.join(QString()).size());
      QCOMPARE(end, start + line.size());
      const qsizetype shown = line.endsWith(u'\n') ? line.size() - 1 : line.size();
      if (shown > 0) {
        QCOMPARE(text->characterRect(start + static_cast<int>(shown) - 1).y(),
                 text->characterRect(start).y());
      }
      lines << line;
      const int at = start;
      line = text->textAfterOffset(at, QAccessible::LineBoundary, &start, &end);
      if (start < 0) break;
      int backStart = -1;
      int backEnd = -1;
      QCOMPARE(text->textBeforeOffset(start, QAccessible::LineBoundary, &backStart, &backEnd),
               lines.last());
      QCOMPARE(backStart, at);
    }
    QCOMPARE(lines.join(QString()), help);
    QVERIFY(lines.size() > help.count(u'\n') + 1);
  }

  void tabReportsTheFocusBeforeItSelects_data() {
    QTest::addColumn<bool>("back");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
  }
  void tabReportsTheFocusBeforeItSelects() {
    QFETCH(bool, back);
    QLineEdit* edit = Box("Edit2");
    uitest::Enter(edit, "5");
    QWidget* from = back ? static_cast<QWidget*>(Box("Edit3")) : Box("Edit1");
    from->setFocus(Qt::OtherFocusReason);
    Recorded().clear();
    QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), edit);
    // Qt's selection of the whole text on Tab stays, once the focus has been reported.
    QTRY_COMPARE(edit->selectedText(), QString("5"));
    const int focus = FirstEvent(QAccessible::Focus, edit);
    const int selection = FirstEvent(QAccessible::TextSelectionChanged, edit);
    QVERIFY(focus >= 0);
    QVERIFY(selection >= 0);
    QVERIFY2(focus < selection, "the selection was reported before the focus");
  }

  // A pupil types ahead of a slow machine: whatever comes in the same batch as the Tab acts on
  // the box as it would have on a machine that keeps up.
  void whatIsTypedAfterTabLandsAsTyped_data() {
    QTest::addColumn<bool>("back");
    QTest::addColumn<QString>("held");
    QTest::addColumn<TSteps>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("caret");
    const TStep catchUp{TStep::CatchUp, {}};
    QTest::newRow("filled, Tab, the whole value")
        << false << "123" << TSteps{{TStep::Type, "-7"}} << "-7" << 2;
    QTest::newRow("filled, Shift+Tab, the whole value")
        << true << "18" << TSteps{{TStep::Type, "93"}} << "93" << 2;
    QTest::newRow("empty, Tab, the batch ends after the first key")
        << false << "" << TSteps{{TStep::Type, "-"}, catchUp, {TStep::Type, "7"}} << "-7" << 2;
    QTest::newRow("filled, Shift+Tab, the batch ends after the first key")
        << true << "18" << TSteps{{TStep::Type, "9"}, catchUp, {TStep::Type, "3"}} << "93" << 2;
    QTest::newRow("empty, Shift+Tab, the whole value")
        << true << "" << TSteps{{TStep::Type, "-7"}} << "-7" << 2;
    // Qt's own box puts the caret where it is clicked; with Shift it selects from the start of
    // the text it selected, so here too nothing.
    QTest::newRow("filled, Tab, a click, a key")
        << false << "123" << TSteps{{TStep::Click, {}}, {TStep::Type, "9"}} << "9123" << 1;
    QTest::newRow("filled, Tab, a Shift+click, a key")
        << false << "123" << TSteps{{TStep::ShiftClick, {}}, {TStep::Type, "9"}} << "9123" << 1;
    QTest::newRow("filled, Tab, to another window and back")
        << false << "123"
        << TSteps{{TStep::Away, {}}, catchUp, {TStep::Back, {}}, catchUp, {TStep::Type, "7"}} << "7"
        << 1;
    QTest::newRow("filled, Tab, an input method's text")
        << false << "123" << TSteps{{TStep::Commit, "-7"}} << "-7" << 2;
  }
  void whatIsTypedAfterTabLandsAsTyped() {
    QFETCH(bool, back);
    QFETCH(QString, held);
    QFETCH(TSteps, steps);
    QFETCH(QString, shown);
    QFETCH(int, caret);
    QLineEdit* edit = Box(back ? "Edit1" : "Edit2");
    // Open behind the main window, for a pupil to switch to.
    Form3->Show();
    QTRY_COMPARE(QApplication::activeWindow(), Form3);
    Form1->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    uitest::Enter(edit, held);
    Box(back ? "Edit2" : "Edit1")->setFocus(Qt::OtherFocusReason);
    Recorded().clear();
    TBatches batches(edit);
    if (back) {
      batches.Key(Qt::Key_Backtab, Qt::ShiftModifier, QString());
    } else {
      batches.Key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    }
    batches.Play(steps);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->selectedText(), QString());
    QCOMPARE(edit->cursorPosition(), caret);
    // The screen reader still heard which box it is before anything in it changed.
    const int focus = FirstEvent(QAccessible::Focus, edit);
    QVERIFY(focus >= 0);
    for (const QAccessible::Event type :
         {QAccessible::TextSelectionChanged, QAccessible::TextInserted, QAccessible::TextRemoved,
          QAccessible::TextUpdated}) {
      const int at = FirstEvent(type, edit);
      QVERIFY2(at < 0 || focus < at, "the box changed before its focus was reported");
    }
  }

  void aClickSelectsNothing() {
    QLineEdit* edit = Box("Edit2");
    uitest::Enter(edit, "5");
    Box("Edit1")->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(!edit->hasSelectedText());
  }

  void enterPressesTheFocusedButton() {
    uitest::Enter(Box("Edit1"), "4");
    uitest::Enter(Box("Edit2"), "5");
    Button("Button1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Button("Button1"), Qt::Key_Return);
    QCOMPARE(Box("Edit3")->text(), QString("10"));
    Button("Button2")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Button("Button2"), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(Box("Edit1")->text(), QString());
    QCOMPARE(Box("Edit3")->text(), QString());
    // With a modifier it is another key.
    uitest::Enter(Box("Edit1"), "4");
    Button("Button1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Button("Button1"), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(Box("Edit3")->text(), QString());
    // The help window's «Закрыть».
    Form3->Show();
    QTRY_VERIFY(Form3->isVisible());
    auto* close = Control<QPushButton>(Form3, "Button1");
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Return);
    QTRY_VERIFY(!Form3->isVisible());
  }
};

GLOKSON_UI_TEST_MAIN(AccessibilityTests)
#include "tst_accessibility.moc"
