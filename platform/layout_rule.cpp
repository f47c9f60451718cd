// The layout rule: a form's 96-dpi layout and fonts scaled for the screen, at the rule's scale or a
// fraction of it.
#include "platform/layout_rule.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/controls.h"
#include "platform/window_controls.h"

namespace platform {
namespace {

// The layout's points become pixels that follow the screen's resolution.
void PointsToPixels(QWidget* widget, int screenDpi) {
  QFont font = widget->font();
  const int designPixels = DesignPixels(font);
  if (designPixels <= 0) return;
  font.setPixelSize(ScreenPixels(designPixels, screenDpi));
  widget->setFont(font);
}

bool IsInForm(QWidget* widget, QWidget* client) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w == client) return true;
    if (w->isWindow()) return false;
  }
  return false;
}

// The controls the form's layout places: inside client, not in a window of their own.
QList<QWidget*> LayoutControls(QWidget* client) {
  QList<QWidget*> controls = client->findChildren<QWidget*>();
  controls.removeIf([client](QWidget* control) { return !IsInForm(control, client); });
  return controls;
}

// The form font's size in the layout, in 96-dpi pixels; 0 when the layout gives it in pixels.
int DesignFormFontPixels(const QWidget* form) {
  const QVariant kept = form->property(DesignFontPixelsProperty);
  return kept.isValid() ? kept.toInt() : DesignPixels(form->font());
}

void FitLabelsToText(const QList<QWidget*>& controls) {
  for (QWidget* control : controls) {
    if (auto* label = qobject_cast<TLabel*>(control)) label->AdjustBounds();
  }
}

QWidget* MenuBar(QWidget* form) {
  auto* mainWindow = qobject_cast<QMainWindow*>(form);
  return mainWindow != nullptr ? mainWindow->menuWidget() : nullptr;
}

// The menu bar and its menus, whose fonts are the system's and shrink with the form's.
QList<QWidget*> MenuWidgets(QWidget* form) {
  QList<QWidget*> menus;
  if (QWidget* bar = MenuBar(form)) {
    menus.append(bar);
    for (QMenu* menu : bar->findChildren<QMenu*>()) menus.append(menu);
  }
  return menus;
}

// The menu bar's height over a client area this wide: its items wrap onto more lines if need be.
int MenuHeight(QWidget* menu, int width) {
  const int wrapped = menu->heightForWidth(width);
  return wrapped > 0 ? wrapped : menu->sizeHint().height();
}

// The client area gets exactly its size. A main window's menu bar adds to the height as a title
// bar does, never squeezing the client.
void FixSize(QWidget* form, QWidget* client, const QSize& clientSize) {
  QSize formSize = clientSize;
  if (client != form) {
    client->setFixedSize(clientSize);
    if (QWidget* menu = MenuBar(form)) formSize.rheight() += MenuHeight(menu, clientSize.width());
  }
  form->setFixedSize(formSize);
  TakeForcedSizes(form);
}

}  // namespace

int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(
      std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

int TScale::Apply(int value) const { return MulDiv(value, numerator, denominator); }

int DesignPixels(const QFont& font) {
  if (font.pointSizeF() <= 0) return 0;
  return MulDiv(qRound(font.pointSizeF() * 100), DesignPixelsPerInch, 7200);
}

int ScreenPixels(int designPixels, int dpi) {
  return std::max(1, MulDiv(designPixels, dpi, DesignPixelsPerInch));
}

TFormLayout::TFormLayout(QWidget* form, QWidget* client) : form_(form), client_(client) {
  clientSize_ = form->property("clientSize").toSize();
  if (!clientSize_.isValid()) clientSize_ = client->size();
  formFontPixels_ = DesignFormFontPixels(form);
  for (QWidget* control : LayoutControls(client)) {
    geometries_.emplace_back(control, control->geometry());
    if (control->testAttribute(Qt::WA_SetFont))
      ownFonts_.emplace_back(control, DesignPixels(control->font()));
  }
}

TScale TFormLayout::ApplyRule() {
  // The form's own font first, so that the controls inheriting it follow; then the controls
  // that have a font of their own.
  const int dpi = ScreenDpi();
  PointsToPixels(form_, dpi);
  for (const auto& [control, geometry] : geometries_) {
    if (control->testAttribute(Qt::WA_SetFont)) PointsToPixels(control, dpi);
  }
  rule_ = TScale{QFontMetrics(form_->font()).height(), DesignTextHeight};
  if (rule_.numerator != rule_.denominator) ScaleGeometries(rule_);
  FitLabelsToText(Controls());
  return rule_;
}

void TFormLayout::FixRuleSize() {
  // A main window's menu bar is the system's, in the system's menu font.
  if (QWidget* menu = MenuBar(form_)) menu->setFont(QApplication::font(menu));
  FixSize(form_, client_,
          QSize(rule_.Apply(clientSize_.width()), rule_.Apply(clientSize_.height())));
  for (QWidget* menu : MenuWidgets(form_))
    menuFontPixels_.emplace_back(menu, QFontInfo(menu->font()).pixelSize());
}

QList<QWidget*> TFormLayout::Controls() const {
  QList<QWidget*> controls;
  for (const auto& [control, geometry] : geometries_) controls.append(control);
  return controls;
}

// Positions and sizes each scaled on their own: two controls designed equally wide stay equally
// wide, which scaling their edges would not keep.
void TFormLayout::ScaleGeometries(const TScale& scale) {
  for (const auto& [control, geometry] : geometries_) {
    control->setGeometry(scale.Apply(geometry.x()), scale.Apply(geometry.y()),
                         scale.Apply(geometry.width()), scale.Apply(geometry.height()));
  }
}

TScale TFormLayout::Scale(int steps) const {
  return TScale{rule_.numerator * steps, rule_.denominator * FullScale};
}

QSize TFormLayout::SizeAt(int steps) {
  const TScale scale = Scale(steps);
  QSize size(scale.Apply(clientSize_.width()), scale.Apply(clientSize_.height()));
  if (QWidget* menu = MenuBar(form_)) {
    SetMenuFonts(steps);
    size.rheight() += MenuHeight(menu, size.width());
    SetMenuFonts(steps_);
  }
  return size;
}

void TFormLayout::SetMenuFonts(int steps) {
  for (const auto& [menu, pixels] : menuFontPixels_) {
    QFont font = QApplication::font(menu);
    if (steps != FullScale) font.setPixelSize(std::max(1, MulDiv(pixels, steps, FullScale)));
    menu->setFont(font);
  }
}

void TFormLayout::SetFonts(int steps) {
  const int dpi = ScreenDpi();
  if (formFontPixels_ > 0) {
    QFont font = form_->font();
    int pixels = ScreenPixels(formFontPixels_, dpi);
    const qint64 room = static_cast<qint64>(rule_.numerator) * steps;
    for (; pixels > 1; --pixels) {
      font.setPixelSize(pixels);
      if (static_cast<qint64>(QFontMetrics(font).height()) * FullScale <= room) break;
    }
    font.setPixelSize(pixels);
    form_->setFont(font);
  }
  for (const auto& [control, designPixels] : ownFonts_) {
    if (designPixels <= 0) continue;
    QFont font = control->font();
    const int pixels = MulDiv(designPixels, dpi, DesignPixelsPerInch);
    font.setPixelSize(std::max(1, MulDiv(pixels, steps, FullScale)));
    control->setFont(font);
  }
}

void TFormLayout::LayOutAt(int steps) {
  steps_ = steps;
  const TScale scale = Scale(steps);
  SetFonts(steps);
  ScaleGeometries(scale);
  FitLabelsToText(Controls());
  SetMenuFonts(steps);
  FixSize(form_, client_,
          QSize(scale.Apply(clientSize_.width()), scale.Apply(clientSize_.height())));
}

}  // namespace platform
