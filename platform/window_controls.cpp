// Undoing full screen and maximise, and taking a compositor's forced size.
#include "platform/window_controls.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

class TCloseBoxKeeper : public QObject {
 public:
  explicit TCloseBoxKeeper(QWidget* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != form_) return false;
    // Only the desktop's own changes: the program's own restoring arrives as a non-spontaneous
    // event.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) Undo();
#ifdef Q_OS_WIN
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
      KeepFixedGeometry(event->spontaneous());
#endif
    return false;
  }

 private:
  static Qt::WindowStates Refused() {
    return OnWayland() ? Qt::WindowFullScreen : Qt::WindowFullScreen | Qt::WindowMaximized;
  }

  void Undo() {
    if ((form_->windowState() & Refused()) == 0 || pending_) return;
    pending_ = true;
    // Asked from within the state change, the request would be lost in its own handling.
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (form_->windowState() & Refused())
        form_->setWindowState(form_->windowState() & ~Refused());
    });
  }

#ifdef Q_OS_WIN
  // Wine lets an X window manager make a window full screen. The program then sees only a
  // larger window, no state it could undo, so the fixed size and the last place come back.
  void KeepFixedGeometry(bool spontaneous) {
    if (form_->minimumSize() != form_->maximumSize()) return;
    if (form_->size() == form_->maximumSize()) {
      kept_ = form_->geometry();
      return;
    }
    if (!spontaneous || !kept_.isValid() || restoring_) return;
    restoring_ = true;
    QTimer::singleShot(0, this, [this] {
      restoring_ = false;
      if (form_->size() != form_->maximumSize()) form_->setGeometry(kept_);
    });
  }
  QRect kept_;
  bool restoring_ = false;
#endif

  QWidget* form_;
  bool pending_ = false;
};

}  // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void KeepToCloseBox(QWidget* form) { form->installEventFilter(new TCloseBoxKeeper(form)); }

void TakeForcedSizes(QWidget* form) {
  // Qt holds a window to its maximum size even when the compositor configures another one for
  // a maximised or full-screen state, which the compositor may take as a protocol error and
  // end the program for. The minimum keeps the window from shrinking below its contents.
  if (OnWayland()) form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace platform
