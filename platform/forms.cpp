// Preparing loaded forms: the form toolkit's scaling rule, fixed borders and placement on Qt.
#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/controls.h"
#include "platform/edit_boxes.h"
#include "platform/window_controls.h"

namespace platform {
namespace {

// Rounded like the Win32 MulDiv the form toolkit scales with.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(
      std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

// Points in the layout become pixels at 96 dpi the way the toolkit counts them (8 pt is 11 px),
// then follow the screen's resolution.
void PointsToPixels(QWidget* widget, int screenDpi) {
  QFont font = widget->font();
  if (font.pointSizeF() <= 0) return;
  const int designPixels = MulDiv(qRound(font.pointSizeF() * 100), DesignPixelsPerInch, 7200);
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
    form->move(desktop.topLeft() + CenteredOnDesktop(frameSize, desktop.size()));
    return frame;
  }

  bool centred_ = false;
  bool awaitingFrame_ = false;
};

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

// The client area gets exactly its size. A main window's menu bar is the system's, in the
// system's menu font, and adds to the height as a title bar does, never squeezing the client.
void FixSize(QWidget* form, QWidget* client, const QSize& clientSize) {
  QSize formSize = clientSize;
  if (client != form) {
    client->setFixedSize(clientSize);
    auto* mainWindow = qobject_cast<QMainWindow*>(form);
    if (QWidget* menu = mainWindow != nullptr ? mainWindow->menuWidget() : nullptr) {
      menu->setFont(QApplication::font(menu));
      const int wrapped = menu->heightForWidth(clientSize.width());
      formSize.rheight() += wrapped > 0 ? wrapped : menu->sizeHint().height();
    }
  }
  form->setFixedSize(formSize);
}

void Place(QWidget* form, const TFormStyle& style) {
  if (style.position == TPosition::DesktopCenter) {
    form->installEventFilter(new DesktopCentering(form));
  } else {
    form->move(style.designedPosition);
  }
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
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : DesignPixelsPerInch;
}

TScale PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style) {
  const QList<QWidget*> controls = LayoutControls(client);
  FontsToScreenPixels(form, controls, ScreenDpi());
  const TScale scale = ScaleFromTextHeight(form->font());
  ScaleLayout(controls, scale);
  FitLabelsToText(controls);
  BoundEditBoxes(controls);
  SetBorder(form, style.border);
  FixSize(form, client, ScaledClientSize(form, client, scale));
  KeepToCloseBox(form, style.border == TBorder::Dialog);
  Place(form, style);
  return scale;
}

}  // namespace platform
