// Turning a form loaded from its layout file into a window: font, layout rule, fixed size, title
// bar, placement.
#pragma once

#include <QPoint>

#include "platform/desktop_fit.h"
#include "platform/layout_rule.h"

class QWidget;

namespace platform {

enum class TBorder { Single, Dialog };

struct TFormStyle {
  TBorder border = TBorder::Single;
  TPosition position = TPosition::Designed;
  QPoint designedPosition;
};

// Before setupUi: the font the layout gives the form becomes, as the form sets it, the one the
// form will show. A family the application substitutes (the form toolkit's face, missing outside
// Windows) becomes the first installed face of its substitutes, with the rest after it: Qt would
// choose the same face, but only after asking the system for the missing one's own fallbacks, for
// each script. Points become pixels at the screen's dpi, as PrepareForm makes them. The layout's
// controls inherit the font and measure their texts with it, once.
void PrepareFormFont(QWidget* form);

// Prepares a form after setupUi and returns the scale its layout was given. The layout keeps
// the client area's size in the form's "clientSize" property and every geometry in 96-dpi
// pixels; fonts are in points there. client is the widget that holds the controls (the central
// widget of a main window, or the form itself). The layout rule is applied (layout_rule.h), edit
// boxes take the bound of edit_boxes.h in place of Qt's limit, the size is fixed with only a
// close box, and the form is placed and kept on the desktop (desktop_fit.h).
TScale PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style);

}  // namespace platform
