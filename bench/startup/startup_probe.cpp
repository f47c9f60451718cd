// Startup probe: starts either the real windows or one empty window and reports its first paint.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

#ifdef GLOKSON_PROBE_REAL_WINDOWS
#include "platform/application.h"
#include "ui/program.h"
#endif

namespace {

long long MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Prints the moment the first window finishes its first paint, then ends the loop.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        std::printf("first_paint_ns %lld\n", MonotonicNanoseconds());
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
#ifdef GLOKSON_PROBE_REAL_WINDOWS
  platform::TApplication Application(argc, argv);
  FirstPaint probe;
  Application.installEventFilter(&probe);
  CreateProgramForms(Application);
  return Application.Run();
#else
  QApplication application(argc, argv);
  FirstPaint probe;
  application.installEventFilter(&probe);
  QWidget window;
  // The device window's frame at 96 dpi: its client area plus a menu bar.
  window.setFixedSize(536, 329 + 20);
  window.setWindowTitle(QStringLiteral("Глоксон №2"));
#ifdef GLOKSON_PROBE_ONE_LABEL
  // Any window with text pays for the font database; this shows how much of the gap that is.
  QLabel label(QStringLiteral("Вход 1"), &window);
  label.move(48, 92);
#endif
  window.show();
  return application.exec();
#endif
}
