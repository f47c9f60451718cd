// The layout rule: forms drawn in 96-dpi pixels, fonts turned into screen pixels, and every
// position and size scaled by the form font's text height over 13.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

#include "platform/dpi.h"

class QFont;
class QWidget;

namespace platform {

// Layouts are drawn for this text height of the form font at the designed dpi.
inline constexpr int DesignTextHeight = 13;

// Rounded like the Win32 MulDiv the form toolkit scales with.
int MulDiv(int value, int numerator, int denominator);

// The ratio a form's layout is scaled by, as numerator / denominator: the text height measured
// with the form's font over the designed 13 (13 / 13 when unscaled).
struct TScale {
  int numerator = DesignTextHeight;
  int denominator = DesignTextHeight;
  int Apply(int value) const;
};

// Points in the layout become pixels at 96 dpi the way the toolkit counts them (8 pt is 11 px);
// 0 for a font given in pixels.
int DesignPixels(const QFont& font);

// 96-dpi pixels at this dpi, never below one.
int ScreenPixels(int designPixels, int dpi);

// Where the form font keeps its size in the layout, in 96-dpi pixels, once it is in screen
// pixels before setupUi (forms.h).
inline constexpr char DesignFontPixelsProperty[] = "platform_designFontPixels";

// A form's layout as setupUi left it, with the rule applied to it and, where the rule's size does
// not fit the screen, applied again at a fraction of its scale, every position, size and font
// alike. The layout keeps the client area's size in the form's "clientSize" property.
class TFormLayout {
 public:
  // The fractions are in steps of 1/4096: fine enough to fill a screen to the pixel.
  static constexpr int FullScale = 4096;

  // Records the layout; client holds the controls (a main window's central widget, or the form).
  TFormLayout(QWidget* form, QWidget* client);

  // Fonts become pixels at the screen's dpi; then, if the form font's text height differs from
  // 13, every position and every size is scaled by text height / 13, each on its own, so that
  // equal designed sizes stay equal; labels fit their text. Returns the rule's scale.
  TScale ApplyRule();

  // The client area gets exactly the rule's size, a main window's menu bar, in the system's menu
  // font, adding to the height as a title bar does.
  void FixRuleSize();

  QWidget* Form() const { return form_; }
  // The controls the layout places: inside the client, not in a window of their own.
  QList<QWidget*> Controls() const;
  int Steps() const { return steps_; }

  // The form's size, menu bar included, at steps / FullScale of the rule's scale.
  QSize SizeAt(int steps);

  // Lays the form out again at steps / FullScale of the rule's scale. The form font becomes the
  // largest whose text height stays within the scaled one, so that every text fits its box.
  void LayOutAt(int steps);

 private:
  TScale Scale(int steps) const;
  void ScaleGeometries(const TScale& scale);
  void SetMenuFonts(int steps);
  void SetFonts(int steps);

  QWidget* form_;
  QWidget* client_;
  QSize clientSize_;        // 96-dpi pixels
  int formFontPixels_ = 0;  // 96-dpi pixels; 0 when the layout gives the font in pixels
  std::vector<std::pair<QWidget*, int>> ownFonts_;  // the controls with a font of their own
  std::vector<std::pair<QWidget*, QRect>> geometries_;
  std::vector<std::pair<QWidget*, int>> menuFontPixels_;  // the rule's, in pixels
  TScale rule_;
  int steps_ = FullScale;
};

}  // namespace platform
