// Turning a form loaded from its layout file into a window: font, scaling, fixed size, title bar,
// placement.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace platform {

// Layouts are drawn for this screen resolution and this text height of the form font.
inline constexpr int DesignPixelsPerInch = 96;
inline constexpr int DesignTextHeight = 13;

enum class TBorder { Single, Dialog };

enum class TPosition {
  Designed,       // stays where the layout puts the frame's top-left corner
  DesktopCenter,  // centred on the desktop spanning all screens when first shown
};

struct TFormStyle {
  TBorder border = TBorder::Single;
  TPosition position = TPosition::Designed;
  QPoint designedPosition;
};

// The ratio a form's layout is scaled by, as numerator / denominator: the text height measured
// with the form's font over the designed 13 (13 / 13 when unscaled).
struct TScale {
  int numerator = DesignTextHeight;
  int denominator = DesignTextHeight;
  int Apply(int value) const;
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
// widget of a main window, or the form itself). Fonts become pixels at the screen's dpi; then,
// if the form font's text height differs from 13, every position and every size is scaled by
// text height / 13, each on its own, so that equal designed sizes stay equal. Labels fit their
// text, edit boxes take the bound of edit_boxes.h in place of Qt's limit, the size is fixed with
// only a close box, and the form is placed.
TScale PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style);

// The screen's logical resolution the forms are scaled for: on X11 the Xft.dpi resource where
// set, else 96; on Windows the system dpi; QT_FONT_DPI overrides both.
int ScreenDpi();

// Top-left corner that centres a frame of this size on the given desktop; never negative.
QPoint CenteredOnDesktop(const QSize& frameSize, const QSize& desktopSize);

}  // namespace platform
