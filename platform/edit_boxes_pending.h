// Stand-in, until the paste branch lands: the edit boxes' one bounded insertion, as that branch
// declares it in edit_boxes.h. Remove this file and edit_boxes_pending.cpp when merging it.
#pragma once

#include <QString>

class QLineEdit;

namespace platform {

// Inserts text at the cursor in place of the selection, as one undo step, when the box stays
// within MaxEditLength; otherwise beeps and leaves the box as it was. Returns whether it inserted.
bool InsertBounded(QLineEdit* edit, const QString& text);

}  // namespace platform
