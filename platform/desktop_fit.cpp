// Fitting and centring on the desktop: two event filters, each on its own, that wait for the frame
// the same way and follow the screens' changes of size.
#include "platform/desktop_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

QMargins FrameMargins(const QWidget* form) {
  const QWindow* window = form->windowHandle();
  return window != nullptr ? window->frameMargins() : QMargins();
}

QRect FrameGeometry(const QWidget* form, const QMargins& frame) {
  return QRect(form->geometry().topLeft() - QPoint(frame.left(), frame.top()),
               form->size().grownBy(frame));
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

// A form placed when it is first shown. Under X11 the window manager adds the frame only after
// the window is mapped, so the first placement goes by the bare window; once the frame is known
// the form is placed again, once, unless the user has taken over by then.
class TFrameWait {
 public:
  // place does the placing and returns the frame margins it went by.
  template <class Place>
  void OnEvent(const QWidget* form, const QEvent* event, Place&& place) {
    switch (event->type()) {
      case QEvent::Show:
        if (!shown_) {
          shown_ = true;
          awaiting_ = place().isNull();
        }
        break;
      case QEvent::Move:
      case QEvent::Expose:
      case QEvent::WindowActivate:
        if (awaiting_ && !FrameMargins(form).isNull()) {
          awaiting_ = false;
          place();
        }
        break;
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
        awaiting_ = false;
        break;
      default:
        break;
    }
  }

  bool Shown() const { return shown_; }

 private:
  bool shown_ = false;
  bool awaiting_ = false;
};

// What the screens span and what of it windows may take, as Qt has them now.
QRect Desktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->virtualGeometry() : QRect();
}

QRect AvailableArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableVirtualGeometry() : QRect();
}

// A form's filter that also follows the screens' changes of size, once the form has been shown.
class TDesktopFollower : public QObject {
 public:
  explicit TDesktopFollower(QWidget* form) : QObject(form), form_(form) {
    auto follow = [this] { FollowIfShown(Desktop(), AvailableArea()); };
    auto watch = [this, follow](QScreen* screen) {
      connect(screen, &QScreen::geometryChanged, this, follow);
      connect(screen, &QScreen::availableGeometryChanged, this, follow);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, follow](QScreen* screen) {
      watch(screen);
      follow();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, follow);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, follow);
  }

  void FollowIfShown(const QRect& desktop, const QRect& area) {
    if (wait_.Shown()) Follow(desktop, area);
  }

 protected:
  virtual void Follow(const QRect& desktop, const QRect& area) = 0;

  QWidget* form_;
  TFrameWait wait_;
};

class TDesktopCentring : public TDesktopFollower {
 public:
  using TDesktopFollower::TDesktopFollower;

 protected:
  void Follow(const QRect& desktop, const QRect& area) override {
    desktop_ = desktop;
    area_ = area;
    if (!area.contains(FrameGeometry(form_, FrameMargins(form_)))) Centre();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    wait_.OnEvent(form_, event, [this] {
      desktop_ = Desktop();
      area_ = AvailableArea();
      return Centre();
    });
    // The fit's new size, whichever filter saw the showing first; a size the desktop forces on
    // the window is its own.
    if (event->type() == QEvent::Resize && !event->spontaneous() && wait_.Shown() &&
        form_->size() != centredSize_) {
      Centre();
    }
    return false;
  }

 private:
  // On the desktop last reported; returns the frame margins it centred with.
  QMargins Centre() {
    const QMargins frame = FrameMargins(form_);
    const QSize frameSize = form_->size().grownBy(frame);
    const QPoint centred = desktop_.topLeft() + CenteredOnDesktop(frameSize, desktop_.size());
    centredSize_ = form_->size();
    MoveFrameTo(form_, area_.isValid() ? InsideArea(centred, frameSize, area_) : centred, frame);
    return frame;
  }

  QRect desktop_;
  QRect area_;
  QSize centredSize_;
};

class TDesktopFit : public TDesktopFollower {
 public:
  TDesktopFit(TFormLayout layout, TPosition position, const QPoint& designedPosition)
      : TDesktopFollower(layout.Form()),
        layout_(std::move(layout)),
        position_(position),
        designedPosition_(designedPosition) {}

 protected:
  void Follow(const QRect&, const QRect& area) override { Keep(area, true); }

  bool eventFilter(QObject*, QEvent* event) override {
    wait_.OnEvent(form_, event, [this] { return Keep(AvailableArea(), false); });
    return false;
  }

 private:
  // Fits the form to the area with the frame margins known now, and moves a form that stays
  // where the layout put it into that area; returns those margins. Once placed, a form is moved
  // again only where it no longer lies whole inside.
  QMargins Keep(const QRect& area, bool placed) {
    const QMargins frame = FrameMargins(form_);
    if (!area.isValid()) return frame;
    const int steps = LargestFittingSteps(area.size().shrunkBy(frame));
    if (steps != layout_.Steps()) layout_.LayOutAt(steps);
    // A centred form is kept inside by its centring; this one is placed before the user can
    // move it, so from where the layout puts it.
    if (position_ == TPosition::Designed &&
        (!placed || !area.contains(FrameGeometry(form_, frame)))) {
      MoveFrameTo(form_, InsideArea(designedPosition_, form_->size().grownBy(frame), area), frame);
    }
    return frame;
  }

  // The rule's own size when it fits; else the largest fraction that fits (the form's size only
  // grows with the scale), or the smallest one when none does.
  int LargestFittingSteps(const QSize& room) {
    auto fits = [&](int steps) {
      const QSize size = layout_.SizeAt(steps);
      return size.width() <= room.width() && size.height() <= room.height();
    };
    if (fits(TFormLayout::FullScale)) return TFormLayout::FullScale;
    int low = 1;
    int high = TFormLayout::FullScale - 1;
    while (low < high) {
      const int middle = (low + high + 1) / 2;
      if (fits(middle)) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  TFormLayout layout_;
  TPosition position_;
  QPoint designedPosition_;
};

}  // namespace

QPoint CenteredOnDesktop(const QSize& frameSize, const QSize& desktopSize) {
  return QPoint(std::max(0, (desktopSize.width() - frameSize.width()) / 2),
                std::max(0, (desktopSize.height() - frameSize.height()) / 2));
}

void CentreOnDesktop(QWidget* form) { form->installEventFilter(new TDesktopCentring(form)); }

void FitToDesktop(TFormLayout layout, TPosition position, const QPoint& designedPosition) {
  QWidget* form = layout.Form();
  form->installEventFilter(new TDesktopFit(std::move(layout), position, designedPosition));
}

void FollowDesktopChange(QWidget* form, const QRect& desktop, const QRect& area) {
  for (QObject* child : form->children()) {
    if (auto* follower = dynamic_cast<TDesktopFollower*>(child))
      follower->FollowIfShown(desktop, area);
  }
}

}  // namespace platform
