// Preparing loaded forms: the form toolkit's scaling rule, fixed borders and placement on Qt.
#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/controls.h"
#include "platform/edit_boxes.h"
#include "platform/startup_bounds.h"
#include "platform/window_controls.h"

namespace platform {
namespace {

// Rounded like the Win32 MulDiv the form toolkit scales with.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(
      std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

// Points in the layout become pixels at 96 dpi the way the toolkit counts them (8 pt is 11 px);
// 0 for a font given in pixels.
int DesignPixels(const QFont& font) {
  if (font.pointSizeF() <= 0) return 0;
  return MulDiv(qRound(font.pointSizeF() * 100), DesignPixelsPerInch, 7200);
}

// The layout's points become pixels that follow the screen's resolution.
void PointsToPixels(QWidget* widget, int screenDpi) {
  QFont font = widget->font();
  const int designPixels = DesignPixels(font);
  if (designPixels <= 0) return;
  font.setPixelSize(std::max(1, MulDiv(designPixels, screenDpi, DesignPixelsPerInch)));
  widget->setFont(font);
}

// Positions and sizes each scaled on their own: two controls designed equally wide stay
// equally wide, which scaling their edges would not keep.
void ScaleGeometry(QWidget* widget, const TScale& scale) {
  const QRect r = widget->geometry();
  widget->setGeometry(scale.Apply(r.x()), scale.Apply(r.y()), scale.Apply(r.width()),
                      scale.Apply(r.height()));
}

bool IsInForm(QWidget* widget, QWidget* client) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w == client) return true;
    if (w->isWindow()) return false;
  }
  return false;
}

// Where a frame at this place moves to so that it lies inside the area: only as far as it must,
// and to the area's top-left corner when it is larger.
QPoint InsideArea(const QPoint& at, const QSize& frameSize, const QRect& area) {
  return QPoint(
      std::max(area.left(), std::min(at.x(), area.x() + area.width() - frameSize.width())),
      std::max(area.top(), std::min(at.y(), area.y() + area.height() - frameSize.height())));
}

// Puts the frame's top-left corner at this place. Once the window knows its frame, the widget
// may still take it for none until the window manager next moves it (a slow one, late), and
// move() would then put the client where the frame belongs; so the client is placed instead.
void MoveFrameTo(QWidget* form, const QPoint& at, const QMargins& frame) {
  if (frame.isNull()) {
    form->move(at);
    return;
  }
  const QPoint client = at + QPoint(frame.left(), frame.top());
  if (client != form->geometry().topLeft()) form->setGeometry(QRect(client, form->size()));
}

// Centres a form the first time it is shown; later showings keep where the user left it.
// Under X11 the window manager adds the frame only after the window is mapped, so the first
// placement centres the bare window; once the frame is known it is centred again, once.
class DesktopCentering : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* form = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && !centred_) {
      centred_ = true;
      awaitingFrame_ = Centre(form).isNull();
    } else if (awaitingFrame_ &&
               (event->type() == QEvent::Move || event->type() == QEvent::Expose ||
                event->type() == QEvent::WindowActivate)) {
      const QWindow* window = form->windowHandle();
      if (window != nullptr && !window->frameMargins().isNull()) {
        awaitingFrame_ = false;
        Centre(form);
      }
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::NonClientAreaMouseButtonPress) {
      awaitingFrame_ = false;  // the user has taken over
    }
    return false;
  }

 private:
  // Returns the frame margins it centred with.
  static QMargins Centre(QWidget* form) {
    QMargins frame;
    if (QWindow* window = form->windowHandle()) frame = window->frameMargins();
    const QSize frameSize = form->size().grownBy(frame);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect();
    const QPoint centred = desktop.topLeft() + CenteredOnDesktop(frameSize, desktop.size());
    MoveFrameTo(form,
                screen != nullptr
                    ? InsideArea(centred, frameSize, screen->availableVirtualGeometry())
                    : centred,
                frame);
    return frame;
  }

  bool centred_ = false;
  bool awaitingFrame_ = false;
};

// The families a substituted family stands for: the first installed substitute, then the others
// in their order as fallbacks for letters it lacks (as Qt's own substitution tries them); the
// family itself when none is installed, so that Qt finds whatever the system offers for it.
QStringList InstalledSubstitutes(const QString& family) {
  const QStringList substitutes = QFont::substitutes(family);
  // Matched by name as Qt matches a requested family; QFontDatabase::hasFamily would also ask
  // fontconfig to resolve each name as an alias, which costs more than the lookup saved.
  const QStringList installed = QFontDatabase::families();
  for (qsizetype i = 0; i < substitutes.size(); ++i) {
    if (installed.contains(substitutes[i], Qt::CaseInsensitive)) {
      QStringList families = substitutes.mid(i);
      families.append(substitutes.first(i));
      return families;
    }
  }
  return {family};
}

// The layout's form font in 96-dpi pixels, kept once the font is in screen pixels.
constexpr char DesignFontPixels[] = "platform_designFontPixels";

// The form's font as the layout sets it becomes the one the form will show: the installed face
// for a substituted family, and screen pixels for the layout's points (what PrepareForm would
// make of them). The controls the layout then creates measure their texts with it, so no font is
// loaded for text that is laid out again at once.
class TFormFontOnSet : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FontChange) return false;
    auto* form = static_cast<QWidget*>(watched);
    QFont font = form->font();
    bool changed = false;
    const QStringList families = font.families();
    if (!families.isEmpty() && !QFont::substitutes(families.first()).isEmpty()) {
      // Each substituted family is looked up once for the whole program.
      static QHash<QString, QStringList> resolved;
      auto at = resolved.find(families.first());
      if (at == resolved.end())
        at = resolved.insert(families.first(), InstalledSubstitutes(families.first()));
      if (at->first() != families.first()) {
        font.setFamilies(*at + families.mid(1));
        changed = true;
      }
    }
    if (const int designPixels = DesignPixels(font);
        designPixels > 0 && !form->property(DesignFontPixels).isValid()) {
      form->setProperty(DesignFontPixels, designPixels);
      font.setPixelSize(std::max(1, MulDiv(designPixels, ScreenDpi(), DesignPixelsPerInch)));
      changed = true;
    }
    if (changed) form->setFont(font);
    return false;
  }
};

// The form font's size in the layout, in 96-dpi pixels; 0 when the layout gives it in pixels.
int DesignFormFontPixels(const QWidget* form) {
  const QVariant kept = form->property(DesignFontPixels);
  return kept.isValid() ? kept.toInt() : DesignPixels(form->font());
}

// The controls the form's layout places: inside client, not in a window of their own.
QList<QWidget*> LayoutControls(QWidget* client) {
  QList<QWidget*> controls = client->findChildren<QWidget*>();
  controls.removeIf([client](QWidget* control) { return !IsInForm(control, client); });
  return controls;
}

// The form's own font first, so that the controls inheriting it follow; then the controls
// that have a font of their own.
void FontsToScreenPixels(QWidget* form, const QList<QWidget*>& controls, int dpi) {
  PointsToPixels(form, dpi);
  for (QWidget* control : controls) {
    if (control->testAttribute(Qt::WA_SetFont)) PointsToPixels(control, dpi);
  }
}

TScale ScaleFromTextHeight(const QFont& formFont) {
  return TScale{QFontMetrics(formFont).height(), DesignTextHeight};
}

void ScaleLayout(const QList<QWidget*>& controls, const TScale& scale) {
  if (scale.numerator == scale.denominator) return;
  for (QWidget* control : controls) ScaleGeometry(control, scale);
}

void FitLabelsToText(const QList<QWidget*>& controls) {
  for (QWidget* control : controls) {
    if (auto* label = qobject_cast<TLabel*>(control)) label->AdjustBounds();
  }
}

void BoundEditBoxes(const QList<QWidget*>& controls) {
  for (QWidget* control : controls) BoundEditBox(control);
}

// Fixed border with only the system menu and the close box.
void SetBorder(QWidget* form, TBorder border) {
  const Qt::WindowFlags flags = (border == TBorder::Dialog ? Qt::Dialog : Qt::Window) |
                                Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint;
  form->setWindowFlags(flags);
  if (border == TBorder::Dialog) {
    // A dialog border carries no icon; X11 window managers draw the application's unless the
    // window names one of its own, so it gets a blank one.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    form->setWindowIcon(QIcon(blank));
  }
}

QSize ScaledClientSize(QWidget* form, QWidget* client, const TScale& scale) {
  QSize size = form->property("clientSize").toSize();
  if (!size.isValid()) size = client->size();
  return QSize(scale.Apply(size.width()), scale.Apply(size.height()));
}

QWidget* MenuBar(QWidget* form) {
  auto* mainWindow = qobject_cast<QMainWindow*>(form);
  return mainWindow != nullptr ? mainWindow->menuWidget() : nullptr;
}

// A main window's menu bar is the system's, in the system's menu font.
void UseSystemMenuFont(QWidget* form) {
  if (QWidget* menu = MenuBar(form)) menu->setFont(QApplication::font(menu));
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

void Place(QWidget* form, const TFormStyle& style) {
  if (style.position == TPosition::DesktopCenter) {
    form->installEventFilter(new DesktopCentering(form));
  } else {
    form->move(style.designedPosition);
  }
}

// ---- Keeping a window on the desktop ----
// The rule's size can exceed the desktop (a small screen, a large dpi); then the form is laid
// out again at the largest scale at which its frame fits the available area, every position,
// size and font scaled alike, so that its proportions stay and every control can be reached.

// What a form's layout was drawn with, kept so that it can be laid out again.
struct TDesign {
  QWidget* form = nullptr;
  QWidget* client = nullptr;
  QSize clientSize;        // 96-dpi pixels
  int formFontPixels = 0;  // 96-dpi pixels; 0 when the layout gives the font in pixels
  std::vector<std::pair<QWidget*, int>> ownFonts;  // the controls with a font of their own
  std::vector<std::pair<QWidget*, QRect>> geometries;
};

TDesign RecordDesign(QWidget* form, QWidget* client, const QList<QWidget*>& controls) {
  TDesign design;
  design.form = form;
  design.client = client;
  design.clientSize = form->property("clientSize").toSize();
  if (!design.clientSize.isValid()) design.clientSize = client->size();
  design.formFontPixels = DesignFormFontPixels(form);
  for (QWidget* control : controls) {
    design.geometries.emplace_back(control, control->geometry());
    if (control->testAttribute(Qt::WA_SetFont))
      design.ownFonts.emplace_back(control, DesignPixels(control->font()));
  }
  return design;
}

// A fraction of the rule's scale, in steps of 1/4096: fine enough to fill the area to the pixel.
constexpr int FitSteps = 4096;

// The menu bar and its menus, whose fonts are the system's and shrink with the form's.
QList<QWidget*> MenuWidgets(QWidget* form) {
  QList<QWidget*> menus;
  if (QWidget* bar = MenuBar(form)) {
    menus.append(bar);
    for (QMenu* menu : bar->findChildren<QMenu*>()) menus.append(menu);
  }
  return menus;
}

class TDesktopFit : public QObject {
 public:
  TDesktopFit(TDesign design, const TScale& rule, const TFormStyle& style)
      : QObject(design.form), design_(std::move(design)), rule_(rule), style_(style) {
    for (QWidget* menu : MenuWidgets(design_.form))
      menuFontPixels_.emplace_back(menu, QFontInfo(menu->font()).pixelSize());
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    QWidget* form = design_.form;
    if (event->type() == QEvent::Show && !placed_) {
      placed_ = true;
      awaitingFrame_ = Keep().isNull();
    } else if (awaitingFrame_ &&
               (event->type() == QEvent::Move || event->type() == QEvent::Expose ||
                event->type() == QEvent::WindowActivate)) {
      const QWindow* window = form->windowHandle();
      if (window != nullptr && !window->frameMargins().isNull()) {
        awaitingFrame_ = false;
        Keep();
      }
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::NonClientAreaMouseButtonPress) {
      awaitingFrame_ = false;  // the user has taken over
    }
    return false;
  }

 private:
  // Fits the form to the available area with the frame margins known now, and moves a form that
  // stays where the layout put it into that area; returns those margins.
  QMargins Keep() {
    QWidget* form = design_.form;
    QMargins frame;
    if (const QWindow* window = form->windowHandle()) frame = window->frameMargins();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return frame;
    const QRect area = screen->availableVirtualGeometry();
    const int steps = LargestFittingSteps(area.size().shrunkBy(frame));
    if (steps != steps_) {
      steps_ = steps;
      LayOut(steps);
    }
    // A centred form is kept inside by its centring; this one is placed before the user can
    // move it, so from where the layout puts it.
    if (style_.position == TPosition::Designed) {
      MoveFrameTo(form, InsideArea(style_.designedPosition, form->size().grownBy(frame), area),
                  frame);
    }
    return frame;
  }

  TScale Scale(int steps) const {
    return TScale{rule_.numerator * steps, rule_.denominator * FitSteps};
  }

  // The form's size, menu bar included, at this fraction of the rule's scale, with the menu
  // fonts set for it.
  QSize FormSize(int steps) {
    const TScale scale = Scale(steps);
    QSize size(scale.Apply(design_.clientSize.width()), scale.Apply(design_.clientSize.height()));
    SetMenuFonts(steps);
    if (QWidget* menu = MenuBar(design_.form)) size.rheight() += MenuHeight(menu, size.width());
    return size;
  }

  // The rule's own size when it fits; else the largest fraction that fits (the form's size only
  // grows with the scale), or the smallest one when none does.
  int LargestFittingSteps(const QSize& room) {
    auto fits = [&](int steps) {
      const QSize size = FormSize(steps);
      return size.width() <= room.width() && size.height() <= room.height();
    };
    int steps = FitSteps;
    if (!fits(FitSteps)) {
      int low = 1;
      int high = FitSteps - 1;
      while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle)) {
          low = middle;
        } else {
          high = middle - 1;
        }
      }
      steps = low;
    }
    SetMenuFonts(steps_);
    return steps;
  }

  void SetMenuFonts(int steps) {
    for (const auto& [menu, pixels] : menuFontPixels_) {
      QFont font = QApplication::font(menu);
      if (steps != FitSteps) font.setPixelSize(std::max(1, MulDiv(pixels, steps, FitSteps)));
      menu->setFont(font);
    }
  }

  // The form font: the rule's, or at a smaller scale the largest whose text height stays within
  // the scaled one, so that every text fits its scaled box.
  void SetFonts(int steps) {
    QWidget* form = design_.form;
    const int dpi = ScreenDpi();
    if (design_.formFontPixels > 0) {
      QFont font = form->font();
      int pixels = std::max(1, MulDiv(design_.formFontPixels, dpi, DesignPixelsPerInch));
      const qint64 room = static_cast<qint64>(rule_.numerator) * steps;
      for (; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (static_cast<qint64>(QFontMetrics(font).height()) * FitSteps <= room) break;
      }
      font.setPixelSize(pixels);
      form->setFont(font);
    }
    for (const auto& [control, designPixels] : design_.ownFonts) {
      if (designPixels <= 0) continue;
      QFont font = control->font();
      const int pixels = MulDiv(designPixels, dpi, DesignPixelsPerInch);
      font.setPixelSize(std::max(1, MulDiv(pixels, steps, FitSteps)));
      control->setFont(font);
    }
  }

  void LayOut(int steps) {
    const TScale scale = Scale(steps);
    SetFonts(steps);
    QList<QWidget*> controls;
    for (const auto& [control, geometry] : design_.geometries) {
      control->setGeometry(scale.Apply(geometry.x()), scale.Apply(geometry.y()),
                           scale.Apply(geometry.width()), scale.Apply(geometry.height()));
      controls.append(control);
    }
    FitLabelsToText(controls);
    SetMenuFonts(steps);
    FixSize(
        design_.form, design_.client,
        QSize(scale.Apply(design_.clientSize.width()), scale.Apply(design_.clientSize.height())));
  }

  TDesign design_;
  TScale rule_;
  TFormStyle style_;
  std::vector<std::pair<QWidget*, int>> menuFontPixels_;  // the rule's, in pixels
  int steps_ = FitSteps;
  bool placed_ = false;
  bool awaitingFrame_ = false;
};

// Installed after the placement's own filter, so that it runs first: the size is settled before
// the form is centred.
void KeepOnDesktop(QWidget* form, TDesign design, const TScale& rule, const TFormStyle& style) {
  form->installEventFilter(new TDesktopFit(std::move(design), rule, style));
}

}  // namespace

int TScale::Apply(int value) const { return MulDiv(value, numerator, denominator); }

QPoint CenteredOnDesktop(const QSize& frameSize, const QSize& desktopSize) {
  return QPoint(std::max(0, (desktopSize.width() - frameSize.width()) / 2),
                std::max(0, (desktopSize.height() - frameSize.height()) / 2));
}

int ScreenDpi() {
  // With Qt's own scaling off (the application object sees to it) this is the platform's
  // logical dpi unchanged.
  // The bound is set before Qt starts; it is kept here too for a settings manager's change of
  // the dpi while the program runs.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? BoundedDpi(qRound(screen->logicalDotsPerInchY()))
                           : DesignPixelsPerInch;
}

void PrepareFormFont(QWidget* form) { form->installEventFilter(new TFormFontOnSet(form)); }

TScale PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style) {
  const QList<QWidget*> controls = LayoutControls(client);
  TDesign design = RecordDesign(form, client, controls);
  FontsToScreenPixels(form, controls, ScreenDpi());
  const TScale scale = ScaleFromTextHeight(form->font());
  ScaleLayout(controls, scale);
  FitLabelsToText(controls);
  BoundEditBoxes(controls);
  SetBorder(form, style.border);
  UseSystemMenuFont(form);
  FixSize(form, client, ScaledClientSize(form, client, scale));
  KeepToCloseBox(form, style.border == TBorder::Dialog);
  Place(form, style);
  KeepOnDesktop(form, std::move(design), scale, style);
  return scale;
}

}  // namespace platform
