// Fitting and centring on the desktop: each window whole on the screens' available area, when it is
// first shown and again whenever the screens' size changes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/layout_rule.h"

class QWidget;

namespace platform {

enum class TPosition {
  Designed,       // stays where the layout puts the frame's top-left corner
  DesktopCenter,  // centred on the desktop spanning all screens when first shown
};

// Top-left corner that centres a frame of this size on the given desktop; never negative.
QPoint CenteredOnDesktop(const QSize& frameSize, const QSize& desktopSize);

// Centres the form on the desktop when it is first shown, moved in only as far as the available
// area needs; later showings keep where the user left it. A form that the fit gives another size
// is centred again at it.
void CentreOnDesktop(QWidget* form);

// The rule's size can exceed the desktop (a small screen, a large dpi); then, from its first
// showing on, the form is laid out again at the largest fraction of the rule's scale at which its
// frame fits the available area, so that its proportions stay and every control can be reached.
// A form at its designed position is moved into the area from there.
void FitToDesktop(TFormLayout layout, TPosition position, const QPoint& designedPosition);

// What a change of the screens' size does to a form that has been shown: fitted to the new area
// as at its first showing (back to a larger size where the area has grown), and placed again as
// then where it no longer lies whole inside. desktop spans all screens; area is its available
// part. The screens' own signals call it with what they report.
void FollowDesktopChange(QWidget* form, const QRect& desktop, const QRect& area);

}  // namespace platform
