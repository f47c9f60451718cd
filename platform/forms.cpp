// Preparing loaded forms: the form toolkit's scaling rule, fixed borders and placement on Qt.
#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/controls.h"
#include "platform/edit_boxes.h"

namespace platform {
namespace {

constexpr char ScaleNumeratorProperty[] = "_glokson_scale_numerator";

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

void ScaleFont(QWidget* widget, const TScale& scale) {
  QFont font = widget->font();
  if (font.pixelSize() <= 0) return;
  font.setPixelSize(std::max(1, scale.Apply(font.pixelSize())));
  widget->setFont(font);
}

// Edges are scaled rather than sizes, so neighbouring controls stay flush.
void ScaleGeometry(QWidget* widget, const TScale& scale) {
  const QRect r = widget->geometry();
  const int left = scale.Apply(r.left());
  const int top = scale.Apply(r.top());
  widget->setGeometry(left, top, scale.Apply(r.left() + r.width()) - left,
                      scale.Apply(r.top() + r.height()) - top);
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

}  // namespace

int TScale::Apply(int value) const { return MulDiv(value, numerator, denominator); }

TScale FormScale(const QWidget* form) {
  const QVariant numerator = form->property(ScaleNumeratorProperty);
  return TScale{numerator.isValid() ? numerator.toInt() : DesignTextHeight, DesignTextHeight};
}

QPoint CenteredOnDesktop(const QSize& frameSize, const QSize& desktopSize) {
  return QPoint(std::max(0, (desktopSize.width() - frameSize.width()) / 2),
                std::max(0, (desktopSize.height() - frameSize.height()) / 2));
}

void PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : DesignPixelsPerInch;

  // The form's own font first: the controls that inherit it follow.
  const QList<QWidget*> controls = client->findChildren<QWidget*>();
  PointsToPixels(form, dpi);
  QList<QWidget*> ownFonts;
  for (QWidget* control : controls) {
    if (IsInForm(control, client) && control->testAttribute(Qt::WA_SetFont)) {
      PointsToPixels(control, dpi);
      ownFonts.append(control);
    }
  }

  const TScale scale{QFontMetrics(form->font()).height(), DesignTextHeight};
  form->setProperty(ScaleNumeratorProperty, scale.numerator);
  if (scale.numerator != scale.denominator) {
    for (QWidget* control : controls) {
      if (IsInForm(control, client)) ScaleGeometry(control, scale);
    }
    for (QWidget* control : ownFonts) ScaleFont(control, scale);
  }

  for (QWidget* control : controls) {
    if (!IsInForm(control, client)) continue;
    if (auto* label = qobject_cast<TLabel*>(control)) label->AdjustBounds();
    BoundEditBox(control);
  }

  QSize clientSize = form->property("clientSize").toSize();
  if (!clientSize.isValid()) clientSize = client->size();
  clientSize = QSize(scale.Apply(clientSize.width()), scale.Apply(clientSize.height()));

  Qt::WindowFlags flags = (style.border == TBorder::Dialog ? Qt::Dialog : Qt::Window) |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
  form->setWindowFlags(flags);
  if (style.border == TBorder::Dialog) {
    // A dialog border carries no icon; X11 window managers draw the application's unless the
    // window names one of its own, so it gets a blank one.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    form->setWindowIcon(QIcon(blank));
  }

  QSize formSize = clientSize;
  if (client != form) {
    client->setFixedSize(clientSize);
    // The menu bar is the system's, in the system's menu font, and adds to the height as a
    // title bar does, never squeezing the client area.
    auto* mainWindow = qobject_cast<QMainWindow*>(form);
    if (QWidget* menu = mainWindow != nullptr ? mainWindow->menuWidget() : nullptr) {
      menu->setFont(QApplication::font(menu));
      const int wrapped = menu->heightForWidth(clientSize.width());
      formSize.rheight() += wrapped > 0 ? wrapped : menu->sizeHint().height();
    }
  }
  form->setFixedSize(formSize);

  if (style.position == TPosition::DesktopCenter) {
    form->installEventFilter(new DesktopCentering(form));
  } else {
    form->move(style.designedPosition);
  }
}

}  // namespace platform
