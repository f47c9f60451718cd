// Stand-in, until the paste branch lands: the edit boxes' one bounded insertion. Remove when
// merging that branch, whose edit_boxes.cpp defines it.
#include "platform/edit_boxes_pending.h"

#include <QApplication>
#include <QLineEdit>

#include "platform/edit_boxes.h"

namespace platform {

bool InsertBounded(QLineEdit* edit, const QString& text) {
  const qsizetype kept = edit->text().size() - edit->selectedText().size();
  if (text.size() > MaxEditLength - kept) {
    QApplication::beep();
    return false;
  }
  edit->insert(text);
  return true;
}

}  // namespace platform
