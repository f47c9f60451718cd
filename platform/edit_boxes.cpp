// Single-line edit boxes bounded in length: every way a text gets in is checked before Qt sees it.
#include "platform/edit_boxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <climits>

namespace platform {

TEditLengthGuard::TEditLengthGuard(QLineEdit* edit) : QObject(edit), edit_(edit) {
  edit->installEventFilter(this);
}

bool TEditLengthGuard::Admit(qsizetype inserted, qsizetype replaced) {
  // Subtracting first keeps the sum from overflowing whatever the inserted length.
  if (inserted <= MaxEditLength - (edit_->text().size() - replaced)) return true;
  QApplication::beep();
  emit refused();
  return false;
}

bool TEditLengthGuard::AdmitPaste(QClipboard::Mode mode) {
  return Admit(QGuiApplication::clipboard()->text(mode).size(), edit_->selectedText().size());
}

// Qt's own menu, with its paste item checked first; QLineEdit shows the same menu this way.
void TEditLengthGuard::ShowContextMenu(const QPoint& globalPos) {
  QMenu* menu = edit_->createStandardContextMenu();
  // The item is known by Qt's own caption for it, followed by its shortcut.
  const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* action : menu->actions()) {
    if (action->text() != paste && !action->text().startsWith(paste + u'\t')) continue;
    disconnect(action, &QAction::triggered, edit_, nullptr);
    connect(action, &QAction::triggered, edit_, [this] {
      if (AdmitPaste(QClipboard::Clipboard)) edit_->paste();
    });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

bool TEditLengthGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || edit_->isReadOnly()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste)) return !AdmitPaste(QClipboard::Clipboard);
      // Typing into a full box; control characters (Backspace, Ctrl+A) add nothing.
      const QString typed = key->text();
      if (!typed.isEmpty() && typed.front().isPrint())
        return !Admit(typed.size(), edit_->selectedText().size());
      return false;
    }
    case QEvent::MouseButtonRelease: {
      // X11's middle-click pastes the selection where the pointer is, replacing nothing.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
        return false;
      return !Admit(QGuiApplication::clipboard()->text(QClipboard::Selection).size(), 0);
    }
    case QEvent::ContextMenu:
      if (edit_->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
      ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Moving text within the box does not make it longer.
      if (drop->source() == edit_) return false;
      if (Admit(drop->mimeData()->text().size(), 0)) return false;
      // The box showed a drop caret while the text hovered; it goes as on a cancelled drag.
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(edit_, &leave);
      drop->ignore();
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
