// The edit boxes' and the help text's accessibility interfaces, the spoken outcome, Tab's selection
// after the focus report, and Enter on push buttons; on Qt's public accessibility API only.
#include "platform/accessibility.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

#include "platform/edit_boxes.h"

namespace platform {
namespace {

// Qt's own interface for QLineEdit is private API, so the boxes get this one: the same text,
// selection and caret, with every way of writing through it bounded.
class TEditBoxAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit TEditBoxAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value)
      return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString();
    return QAccessibleWidget::text(type);
  }

  void setText(QAccessible::Text type, const QString& text) override {
    if (type != QAccessible::Value) {
      QAccessibleWidget::setText(type, text);
      return;
    }
    replaceText(0, characterCount(), text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (Edit()->isReadOnly()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    if (Edit()->echoMode() != QLineEdit::Normal) state.passwordEdit = true;
    state.selectableText = true;
    return state;
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Edit()->hasSelectedText()) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = Edit()->selectionEnd();
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) Edit()->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    const int start = Clamped(startOffset);
    Edit()->setSelection(start, Clamped(endOffset) - start);
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(Clamped(position)); }
  QString text(int startOffset, int endOffset) const override {
    const int start = Clamped(startOffset);
    const int end = endOffset < 0 ? characterCount() : Clamped(endOffset);
    return Read().mid(start, std::max(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
  QRect characterRect(int offset) const override {
    // Measured from the caret, which Qt places with the box's scrolling taken into account.
    const QString shown = Shown();
    const int at = Clamped(offset);
    const int caret = Edit()->cursorPosition();
    const QFontMetrics metrics(Edit()->font());
    const QRect caretRect = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int left =
        caretRect.x() + (at >= caret ? metrics.horizontalAdvance(shown.mid(caret, at - caret))
                                     : -metrics.horizontalAdvance(shown.mid(at, caret - at)));
    const int width = at < shown.size() ? metrics.horizontalAdvance(shown.at(at)) : 0;
    const QRect local(left, caretRect.y(), width, caretRect.height());
    return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Edit()->mapFromGlobal(point);
    if (!Edit()->rect().contains(local)) return -1;
    return Edit()->inputMethodQuery(Qt::ImCursorPosition, QPointF(local)).toInt();
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    Edit()->setCursorPosition(Clamped(endIndex));
    Edit()->setCursorPosition(Clamped(startIndex));
  }
  // The box's text is one run without attributes; an empty run would tell a screen reader
  // that there is no text to read.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

  // QAccessibleEditableTextInterface: each call is refused whole when the box would grow past
  // the bound, and the box keeps its text, caret and selection.
  void deleteText(int startOffset, int endOffset) override {
    const int start = Clamped(startOffset);
    // An empty range would select nothing, and del() would then take the next character.
    if (Clamped(endOffset) == start) return;
    Edit()->setSelection(start, Clamped(endOffset) - start);
    Edit()->del();
  }
  void insertText(int offset, const QString& text) override {
    if (!Received(text)) return;
    TSavedCaret saved(Edit());
    Edit()->deselect();
    Edit()->setCursorPosition(Clamped(offset));
    if (!InsertBounded(Edit(), text)) saved.Restore();
  }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (!Received(text)) return;
    TSavedCaret saved(Edit());
    setSelection(0, startOffset, endOffset);
    if (!InsertBounded(Edit(), text)) saved.Restore();
  }

 private:
  // The caret and selection as they were before a refused call.
  class TSavedCaret {
   public:
    explicit TSavedCaret(QLineEdit* edit)
        : edit_(edit),
          cursor_(edit->cursorPosition()),
          start_(edit->selectionStart()),
          length_(edit->hasSelectedText() ? edit->selectionLength() : 0) {}
    void Restore() const {
      if (length_ == 0) {
        edit_->setCursorPosition(cursor_);
      } else if (cursor_ == start_) {
        edit_->setSelection(start_ + length_, -length_);
      } else {
        edit_->setSelection(start_, length_);
      }
    }

   private:
    QLineEdit* edit_;
    int cursor_;
    int start_;
    int length_;
  };

  // What is drawn: the box draws a line break, which it may hold from a paste, as a space.
  QString Shown() const { return Edit()->displayText(); }
  // What is read: the box's own text, a line break included, as Qt's own interface reads it.
  QString Read() const {
    return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : Shown();
  }
  int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
  // No client can send a NUL character (a D-Bus string cannot hold one), but Qt's AT-SPI bridge
  // pads a text shorter than the length a client gives with uninitialised characters, NULs as
  // measured: a text holding one was not sent as it is, and is refused whole.
  bool Received(const QString& text) const {
    if (!text.contains(QChar(u'\0'))) return true;
    RefuseInput(Edit());
    return false;
  }
};

// Qt's own interface for QPlainTextEdit writes through to the document whether or not the box is
// read-only, so a client could replace or cut the help text. This one reads as Qt's does, line
// by line as the text is laid out, and writes nothing: it has no editable-text interface, and a
// value set through it is dropped.
class TReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TReadOnlyTextAccessible(QPlainTextEdit* memo)
      : QAccessibleWidget(memo, QAccessible::EditableText) {}

  QPlainTextEdit* Memo() const { return static_cast<QPlainTextEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return Memo()->toPlainText();
    return QAccessibleWidget::text(type);
  }
  void setText(QAccessible::Text type, const QString& text) override {
    if (type != QAccessible::Value) QAccessibleWidget::setText(type, text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = Memo()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection()) return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
  }
  int selectionCount() const override { return Memo()->textCursor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0) return;
    QTextCursor cursor = Memo()->textCursor();
    cursor.clearSelection();
    Memo()->setTextCursor(cursor);
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    QTextCursor cursor = Memo()->textCursor();
    cursor.setPosition(Clamped(startOffset));
    cursor.setPosition(Clamped(endOffset), QTextCursor::KeepAnchor);
    Memo()->setTextCursor(cursor);
  }
  int cursorPosition() const override { return Memo()->textCursor().position(); }
  void setCursorPosition(int position) override {
    QTextCursor cursor = Memo()->textCursor();
    cursor.setPosition(Clamped(position));
    Memo()->setTextCursor(cursor);
  }
  QString text(int startOffset, int endOffset) const override {
    const int start = Clamped(startOffset);
    const int end = endOffset < 0 ? characterCount() : Clamped(endOffset);
    return Memo()->toPlainText().mid(start, std::max(0, end - start));
  }
  // The document's count includes the separator after its last paragraph, which has no text.
  int characterCount() const override { return Memo()->document()->characterCount() - 1; }
  QRect characterRect(int offset) const override {
    QTextCursor cursor(Memo()->document());
    cursor.setPosition(Clamped(offset));
    const QRect caret = Memo()->cursorRect(cursor);
    const QString shown = Memo()->toPlainText();
    const int at = Clamped(offset);
    const int width = at < shown.size() && shown.at(at) != u'\n'
                          ? QFontMetrics(Memo()->font()).horizontalAdvance(shown.at(at))
                          : 0;
    return QRect(Memo()->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Memo()->viewport()->mapFromGlobal(point);
    if (!Memo()->viewport()->rect().contains(local)) return -1;
    return Memo()->cursorForPosition(local).position();
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    setCursorPosition(endIndex);
    Memo()->ensureCursorVisible();
    setCursorPosition(startIndex);
    Memo()->ensureCursorVisible();
  }
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }
  // A line is a line as the box shows it, wrapped, as a screen reader reads it with the arrows;
  // the other units are the text's own.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                       int* endOffset) const override {
    if (type != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    return Line(Clamped(offset), startOffset, endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                           int* endOffset) const override {
    if (type != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    int start = 0;
    int end = 0;
    Line(Clamped(offset), &start, &end);
    if (start == 0) return Nothing(startOffset, endOffset);
    return Line(start - 1, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset) const override {
    if (type != QAccessible::LineBoundary)
      return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    int start = 0;
    int end = 0;
    Line(Clamped(offset), &start, &end);
    if (end >= characterCount()) return Nothing(startOffset, endOffset);
    return Line(end, startOffset, endOffset);
  }

 private:
  // The shown line holding offset, with the line break that ends it: the lines cover the text.
  QString Line(int offset, int* startOffset, int* endOffset) const {
    const QTextBlock block = Memo()->document()->findBlock(offset);
    // A block is laid out once it is asked for its place.
    Memo()->document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(offset - block.position());
    int start = block.position();
    int end = start + block.length() - 1;
    if (line.isValid()) {
      start += line.textStart();
      if (line.lineNumber() < block.layout()->lineCount() - 1) end = start + line.textLength();
    }
    if (end == block.position() + block.length() - 1 && end < characterCount()) ++end;
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
  }
  static QString Nothing(int* startOffset, int* endOffset) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// The form's invisible speaker: a screen reader on Linux speaks an object of the notification
// role when it is shown, with its name.
class TAnnouncer : public QObject {
  Q_OBJECT

 public:
  explicit TAnnouncer(QWidget* form) : QObject(form), form_(form) {
    setObjectName(QStringLiteral("Announcer"));
  }
  QWidget* Form() const { return form_; }
  QString Text;

 private:
  QWidget* form_;
};

class TAnnouncerAccessible : public QAccessibleObject {
 public:
  explicit TAnnouncerAccessible(TAnnouncer* announcer) : QAccessibleObject(announcer) {}

  TAnnouncer* Announcer() const { return static_cast<TAnnouncer*>(object()); }
  QWindow* window() const override { return Announcer()->Form()->windowHandle(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(Announcer()->Form());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Name ? Announcer()->Text : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  // Qt asks with each class name of the object's, from the most derived one up.
  if (key == QLatin1String(QLineEdit::staticMetaObject.className()))
    return new TEditBoxAccessible(static_cast<QLineEdit*>(object));
  if (key == QLatin1String(QPlainTextEdit::staticMetaObject.className()))
    return new TReadOnlyTextAccessible(static_cast<QPlainTextEdit*>(object));
  if (key == QLatin1String(TAnnouncer::staticMetaObject.className()))
    return new TAnnouncerAccessible(static_cast<TAnnouncer*>(object));
  return nullptr;
}

// QLineEdit selects its text while it handles the focus, before Qt reports the focus itself,
// so a screen reader would read the selection before it knows which box it is in. The box gets
// the focus as from a click, and the selection follows once the report is out: at the next turn
// of the event loop, or sooner, when a key or an input method's text that came in the same batch
// as the Tab reaches the box first (Qt reports the focus before it handles the next event), so
// that what is typed replaces the text as on a machine that keeps up. A press that Qt's own box
// would take to place the caret drops the pending selection; one that keeps or extends the
// selection there (the right button, or with Shift) completes it first. Losing the focus drops
// it too, unless to another window or a popup, across which Qt's box keeps its selection.
class TSelectAfterFocusReport : public QObject {
 public:
  explicit TSelectAfterFocusReport(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        return DeferSelection(static_cast<QFocusEvent*>(event)->reason());
      case QEvent::KeyPress:
      case QEvent::InputMethod:
        Complete();
        return false;
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton || mouse->modifiers().testFlag(Qt::ShiftModifier))
          Complete();
        else
          pending_ = false;
        return false;
      }
      case QEvent::FocusOut: {
        // Qt's box keeps its selection while another window or a popup has the focus, and
        // drops it for any other focus out.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
          Complete();
        else
          pending_ = false;
        return false;
      }
      default:
        return false;
    }
  }

 private:
  bool DeferSelection(Qt::FocusReason reason) {
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(edit_, &plain);
    if (pending_) return true;
    pending_ = true;
    QMetaObject::invokeMethod(this, &TSelectAfterFocusReport::Complete, Qt::QueuedConnection);
    return true;
  }

  // Each way the box loses the focus settles the pending selection, so it needs no focus check.
  void Complete() {
    if (!pending_) return;
    pending_ = false;
    if (!edit_->hasSelectedText()) edit_->selectAll();
  }

  QLineEdit* edit_;
  bool pending_ = false;
};

// A focused button takes Enter as it takes Space, with no default button involved.
class TEnterPresses : public QObject {
 public:
  explicit TEnterPresses(QPushButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (!button_->isEnabled()) return false;
    button_->click();
    return true;
  }

 private:
  QPushButton* button_;
};

QString ShownText(const QWidget* control) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
    if (edit->text().isEmpty()) return QString();
    return edit->accessibleName() + u' ' + edit->text();
  }
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  return QString();
}

// Loading the layout has already made Qt build and keep its own interface for the control (an
// accessible name set is an event, and an event asks for the interface); it gives way.
template <class Ours>
void GiveWay(QWidget* control) {
  QAccessibleInterface* served = QAccessible::queryAccessibleInterface(control);
  if (served != nullptr && dynamic_cast<Ours*>(served) == nullptr)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(served));
}

}  // namespace

void PrepareAccessibility(QWidget* form) {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
  for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
    GiveWay<TEditBoxAccessible>(edit);
    new TSelectAfterFocusReport(edit);
  }
  for (QPlainTextEdit* memo : form->findChildren<QPlainTextEdit*>())
    GiveWay<TReadOnlyTextAccessible>(memo);
  for (QPushButton* button : form->findChildren<QPushButton*>()) new TEnterPresses(button);
}

void AnnounceTexts(QWidget* form, std::initializer_list<const QWidget*> controls) {
  QStringList parts;
  for (const QWidget* control : controls) {
    const QString part = ShownText(control);
    if (!part.isEmpty()) parts << part;
  }
  if (parts.isEmpty()) return;
  const QString text = parts.join(QStringLiteral(". "));
#ifdef Q_OS_WIN
  // Qt's UI Automation bridge raises a notification for a value change carrying a text, on
  // whatever object it names; the focused one is where the reader is.
  QWidget* source = form->focusWidget() != nullptr ? form->focusWidget() : form;
  QAccessibleValueChangeEvent event(source, text);
  QAccessible::updateAccessibility(&event);
#else
  auto* announcer = form->findChild<TAnnouncer*>(QString(), Qt::FindDirectChildrenOnly);
  if (announcer == nullptr) announcer = new TAnnouncer(form);
  announcer->Text = text;
  // A screen reader that keeps the names it has read (Orca 48 does) speaks the shown object by
  // its kept name, so the new name is reported before the object is shown.
  QAccessibleEvent renamed(announcer, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&renamed);
  QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
#endif
}

}  // namespace platform

#include "accessibility.moc"
