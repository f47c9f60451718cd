// Starting without a display: Qt's fatal start-up message caught and replaced by a plain one.
#include "platform/display.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

struct THeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// Only the GUI thread starts the application, before any other thread exists.
QtMessageHandler PreviousHandler = nullptr;
bool Starting = false;
std::vector<THeldMessage> Held;
QString Program;
QString PluginTried;
QString DisplayTried;
bool DisplayNamed = false;

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Qt names the plugin it tried, and xcb the display it could not reach, in its warnings.
void NoteWhatWasTried(const QString& text) {
  static const QRegularExpression plugin(QStringLiteral("platform plugin \"([^\"]*)\""));
  static const QRegularExpression display(QStringLiteral("could not connect to display ?(.*)$"));
  if (const auto match = plugin.match(text); match.hasMatch() && PluginTried.isEmpty())
    PluginTried = match.captured(1);
  if (const auto match = display.match(text); match.hasMatch()) {
    DisplayTried = match.captured(1).trimmed();
    DisplayNamed = true;
  }
}

[[noreturn]] void ExitWithoutDisplay() {
  QString platformName = PluginTried;
  if (platformName.isEmpty()) platformName = Environment("QT_QPA_PLATFORM").section(u';', 0, 0);
  if (platformName.isEmpty()) platformName = QStringLiteral("xcb");
  QString display = DisplayTried;
  if (!DisplayNamed) {
    if (platformName.startsWith(QLatin1String("wayland"))) {
      display = Environment("WAYLAND_DISPLAY");
      if (display.isEmpty()) display = QStringLiteral("wayland-0");
    } else {
      display = Environment("DISPLAY");
    }
  }
  const QByteArray line = (NoDisplayMessage(Program, platformName, display) + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
  // Half-built, the application object must not be torn down by exit handlers.
  std::_Exit(1);
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!Starting) {
    if (PreviousHandler != nullptr) PreviousHandler(type, context, text);
    return;
  }
  // The one fatal message the start-up gives is the platform's failure.
  if (type == QtFatalMsg) ExitWithoutDisplay();
  NoteWhatWasTried(text);
  Held.push_back({type, context.category != nullptr ? context.category : "", text});
}

// Runs once the application object has its platform.
void StartedWell() {
  Starting = false;
  std::vector<THeldMessage> held;
  held.swap(Held);
  for (const THeldMessage& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    HandleMessage(message.type, context, message.text);
  }
}

}  // namespace

QString NoDisplayMessage(const QString& program, const QString& platform, const QString& display) {
  const QString prefix = program.isEmpty() ? QString() : program + QStringLiteral(": ");
  if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
    if (display.isEmpty())
      return prefix + QStringLiteral("cannot open display: DISPLAY is not set");
    return prefix + QStringLiteral("cannot open display \"%1\"").arg(display);
  }
  return prefix +
         QStringLiteral("cannot open a display: window platform \"%1\" unavailable").arg(platform);
}

int& WithDisplayCheck(int& argc, char** argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    Program = QString::fromLocal8Bit(argv[0]).section(u'/', -1);
  }
  Starting = true;
  PluginTried.clear();
  DisplayTried.clear();
  DisplayNamed = false;
  PreviousHandler = qInstallMessageHandler(HandleMessage);
  qAddPreRoutine(StartedWell);
  return argc;
}

}  // namespace platform
