// Single-line edit boxes bounded in length: every way a text gets in is checked before Qt sees it,
// and what comes from another program is taken in one transfer and inserted here.
#include "platform/edit_boxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QUrl>

#include <climits>
#include <optional>

namespace platform {

namespace {

TEditLengthGuard* GuardOf(QLineEdit* edit) {
  return edit->findChild<TEditLengthGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

void Refuse(QLineEdit* edit) {
  QApplication::beep();
  if (TEditLengthGuard* guard = GuardOf(edit)) emit guard->refused();
}

bool Fits(const QLineEdit* edit, qsizetype inserted, qsizetype replaced) {
  // Subtracting first keeps the sum from overflowing whatever the inserted length.
  return inserted <= MaxEditLength - (edit->text().size() - replaced);
}

// The formats Qt's paste makes a text of, in the order it takes them.
const QString Utf8Format = QStringLiteral("text/plain;charset=utf-8");
const QString PlainFormat = QStringLiteral("text/plain");
const QString UrlsFormat = QStringLiteral("text/uri-list");

bool OffersText(const QStringList& formats) {
  return formats.contains(Utf8Format) || formats.contains(PlainFormat) ||
         formats.contains(UrlsFormat);
}

// The text Qt's paste or drop would make of data, fetched with a single request. QMimeData::text()
// would ask for UTF-8 text, then for plain text, then for a URL list, each ask waiting Qt's whole
// timeout on an owner that does not answer; and an empty list of formats is asked for again at
// every ask. So the list is read once and only the format Qt's text() would take is fetched.
std::optional<QString> TakeText(const QMimeData* data, const QStringList& formats) {
  QString text;
  if (formats.contains(Utf8Format) || formats.contains(PlainFormat)) {
    // On X11 the plain format stands for UTF8_STRING, STRING or TEXT, which Qt hands over
    // already turned into UTF-8, as every other platform does.
    text = QString::fromUtf8(data->data(formats.contains(Utf8Format) ? Utf8Format : PlainFormat));
  } else if (formats.contains(UrlsFormat)) {
    // What QMimeData::text() makes of a list of files or links.
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) text += url.toDisplayString() + u'\n';
    if (urls.size() == 1) text.chop(1);
  }
  // An empty text is also what a failed or timed-out transfer gives.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Qt's paste is an undo step of its own, apart from the typing before and after it. QLineEdit
// has no call for that, but moving the cursor ends a step the same way; it goes back at once,
// with the selection as it was.
void EndUndoStep(QLineEdit* edit) {
  const int length = static_cast<int>(edit->text().size());
  if (length == 0) return;
  const int cursor = edit->cursorPosition();
  const int start = edit->selectionStart();
  const int selected = edit->selectionLength();
  edit->setCursorPosition(cursor > 0 ? cursor - 1 : cursor + 1);
  if (selected > 0 && cursor == start)
    edit->setSelection(start + selected, -selected);
  else if (selected > 0)
    edit->setSelection(start, selected);
  else
    edit->setCursorPosition(cursor);
}

// The paste keys that mean the X selection: Qt's box takes Ctrl+Shift+Insert so under the plain
// X11 key scheme, the one scheme binding it to paste that binds nothing to Replace.
QClipboard::Mode PasteModeOf(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Insert && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
      QGuiApplication::clipboard()->supportsSelection() &&
      QKeySequence::keyBindings(QKeySequence::Replace).isEmpty())
    return QClipboard::Selection;
  return QClipboard::Clipboard;
}

// Whether Qt's box takes the key as typing: control characters (Backspace) add nothing, and
// with Ctrl or Ctrl+Shift a letter is a command (Ctrl+Z), whatever text the key carries.
bool InsertsText(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  if (c.category() == QChar::Other_Format) return true;
  if (key.modifiers() == Qt::ControlModifier ||
      key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// An item of the box's menu as Qt's own menu has it: Qt's caption and icon, its shortcut shown.
QAction* AddItem(QMenu* menu, const char* caption, QKeySequence::StandardKey key, const char* icon,
                 bool enabled) {
  QString text = QCoreApplication::translate("QLineEdit", caption);
  if (key != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
      QGuiApplication::styleHints()->showShortcutsInContextMenus())
    text += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
  QAction* action = menu->addAction(text);
  const QIcon themed = QIcon::fromTheme(QLatin1String(icon));
  if (!themed.isNull()) action->setIcon(themed);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

bool InsertBounded(QLineEdit* edit, const QString& text) {
  if (edit->isReadOnly() || !Fits(edit, text.size(), edit->selectedText().size())) {
    Refuse(edit);
    return false;
  }
  if (text.isEmpty() && !edit->hasSelectedText()) return true;
  EndUndoStep(edit);
  edit->insert(text);
  EndUndoStep(edit);
  return true;
}

bool PasteInto(QLineEdit* edit, QClipboard::Mode mode) {
  if (edit->isReadOnly()) {
    Refuse(edit);
    return false;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  const QStringList formats = data != nullptr ? data->formats() : QStringList();
  // Nothing offered as text is nothing to paste, and no fault: silent as in Qt's box, and the
  // selection kept as the Windows edit box keeps it (Qt's would paste nothing over it). An owner
  // that lists no formats at all, not even after Qt's wait, is taken so too.
  if (!OffersText(formats)) return false;
  const std::optional<QString> text = TakeText(data, formats);
  if (!text) {
    Refuse(edit);
    return false;
  }
  return InsertBounded(edit, *text);
}

TEditLengthGuard::TEditLengthGuard(QLineEdit* edit) : QObject(edit), edit_(edit) {
  edit->installEventFilter(this);
}

bool TEditLengthGuard::Admit(qsizetype inserted, qsizetype replaced) {
  if (Fits(edit_, inserted, replaced)) return true;
  Refuse(edit_);
  return false;
}

// Qt's own menu, made here: Qt's would ask the clipboard's owner for its whole text only to
// decide whether the paste item is enabled. Whether it offers a format Qt's paste takes text from
// is enough for that.
void TEditLengthGuard::ShowContextMenu(const QPoint& globalPos) {
  QLineEdit* edit = edit_;
  auto* menu = new QMenu(edit);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool normal = edit->echoMode() == QLineEdit::Normal;
  const bool selected = edit->hasSelectedText();
  QObject::connect(AddItem(menu, "&Undo", QKeySequence::Undo, "edit-undo", edit->isUndoAvailable()),
                   &QAction::triggered, edit, &QLineEdit::undo);
  QObject::connect(AddItem(menu, "&Redo", QKeySequence::Redo, "edit-redo", edit->isRedoAvailable()),
                   &QAction::triggered, edit, &QLineEdit::redo);
  menu->addSeparator();
  QObject::connect(AddItem(menu, "Cu&t", QKeySequence::Cut, "edit-cut", selected && normal),
                   &QAction::triggered, edit, &QLineEdit::cut);
  QObject::connect(AddItem(menu, "&Copy", QKeySequence::Copy, "edit-copy", selected && normal),
                   &QAction::triggered, edit, &QLineEdit::copy);
  const QMimeData* offered = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  const bool pastable = offered != nullptr && OffersText(offered->formats());
  QObject::connect(AddItem(menu, "&Paste", QKeySequence::Paste, "edit-paste", pastable),
                   &QAction::triggered, edit, [edit] { PasteInto(edit, QClipboard::Clipboard); });
  QObject::connect(AddItem(menu, "Delete", QKeySequence::UnknownKey, "edit-delete", selected),
                   &QAction::triggered, edit, [edit] {
                     if (!edit->hasSelectedText()) return;
                     edit->del();
                     EndUndoStep(edit);
                   });
  menu->addSeparator();
  QObject::connect(AddItem(menu, "Select All", QKeySequence::SelectAll, "edit-select-all",
                           !edit->text().isEmpty() && edit->selectedText() != edit->text()),
                   &QAction::triggered, edit, &QLineEdit::selectAll);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// A drop from elsewhere, as Qt's box takes it: the caret it showed while the text hovered goes,
// the text goes in at the drop point, nothing is replaced.
bool TEditLengthGuard::Drop(QDropEvent* drop) {
  const QMimeData* data = drop->mimeData();
  const std::optional<QString> text =
      data != nullptr ? TakeText(data, data->formats()) : std::nullopt;
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(edit_, &leave);
  if (!text || !Admit(text->size(), 0)) {
    if (!text) Refuse(edit_);
    drop->ignore();
    return false;
  }
  edit_->setCursorPosition(edit_->cursorPositionAt(drop->position().toPoint()));
  drop->acceptProposedAction();
  edit_->insert(*text);
  return true;
}

bool TEditLengthGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || edit_->isReadOnly()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste)) {
        PasteInto(edit_, PasteModeOf(*key));
        return true;
      }
      if (InsertsText(*key)) return !Admit(key->text().size(), edit_->selectedText().size());
      return false;
    }
    case QEvent::MouseButtonRelease: {
      // X11's middle-click pastes the selection where the press put the cursor, replacing nothing.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
        return false;
      edit_->deselect();
      PasteInto(edit_, QClipboard::Selection);
      return true;
    }
    case QEvent::ContextMenu:
      if (edit_->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
      ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Moving text within the box makes it no longer, and its text is at hand.
      if (drop->source() == edit_) return false;
      Drop(drop);
      return true;
    }
    case QEvent::InputMethod: {
      const auto* input = static_cast<QInputMethodEvent*>(event);
      if (input->commitString().isEmpty()) return false;
      const qsizetype replaced = input->replacementLength() != 0
                                     ? qsizetype{input->replacementLength()}
                                     : edit_->selectedText().size();
      return !Admit(input->commitString().size(), replaced);
    }
    default:
      return false;
  }
}

void BoundEditBox(QWidget* control) {
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (edit == nullptr) return;
  edit->setMaxLength(INT_MAX);
  new TEditLengthGuard(edit);
}

}  // namespace platform
