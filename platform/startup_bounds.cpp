// Start-up bounds: broken pipes ignored, an absurd dpi held in range before Qt reads it, and a
// screen without a paintable visual refused in one line.
#include "platform/startup_bounds.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/display.h"

#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef GLOKSON_HAVE_XCB
#include <xcb/xcb.h>

#include <memory>
#endif

namespace platform {
namespace {

// Whether Qt may choose its X11 platform: the ones it tries are QT_QPA_PLATFORM's list when set,
// else an X display whenever one is named.
bool MayUseX11() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
  if (platforms.isEmpty()) return true;
  for (const QByteArray& platform : platforms.split(';')) {
    if (platform.split(':').first().trimmed() == "xcb") return true;
  }
  return false;
}

#ifdef GLOKSON_HAVE_XCB

struct TFreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using TReply = std::unique_ptr<Reply, TFreeReply>;

// A property's whole value, read in pieces as Qt reads it.
QByteArray WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type) {
  QByteArray value;
  for (;;) {
    const auto offset = static_cast<uint32_t>(value.size() / 4);
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, offset, 8192),
        nullptr));
    if (!reply || reply->format != 8 || reply->type != type) break;
    value.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                 xcb_get_property_value_length(reply.get()));
    if (reply->bytes_after == 0) break;
  }
  return value;
}

xcb_atom_t Atom(xcb_connection_t* connection, const QByteArray& name) {
  TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<int> ScreenDpi(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) return std::nullopt;
  const xcb_window_t root = screens.data->root;
  std::optional<int> dpi = XftDpiFromResources(
      WindowProperty(connection, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING));
  // A settings manager's value wins, as in Qt.
  const xcb_atom_t selection = Atom(connection, "_XSETTINGS_S" + QByteArray::number(screenNumber));
  const xcb_atom_t settings = Atom(connection, "_XSETTINGS_SETTINGS");
  if (selection != XCB_ATOM_NONE && settings != XCB_ATOM_NONE) {
    TReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (owner && owner->owner != XCB_NONE) {
      if (const auto managed =
              XftDpiFromXSettings(WindowProperty(connection, owner->owner, settings, settings))) {
        dpi = managed;
      }
    }
  }
  return dpi;
}

std::optional<int> XServerDpi() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  std::optional<int> dpi;
  // One that cannot be reached is left to Qt to report.
  if (xcb_connection_has_error(connection) == 0) dpi = ScreenDpi(connection, screenNumber);
  xcb_disconnect(connection);
  return dpi;
}

#else

std::optional<int> XServerDpi() { return std::nullopt; }

#endif

// Draws nothing: only asks the platform for the pixels a window would paint into.
bool ScreenPaints() {
  QWindow probe;
  probe.setSurfaceType(QSurface::RasterSurface);
  QBackingStore store(&probe);
  store.resize(QSize(1, 1));
  const QRegion area(0, 0, 1, 1);
  store.beginPaint(area);
  const QPaintDevice* device = store.paintDevice();
  bool paints = device != nullptr;
  if (paints && device->devType() == QInternal::Image) {
    paints = !static_cast<const QImage*>(device)->isNull();
  }
  store.endPaint();
  return paints;
}

}  // namespace

int BoundedDpi(int dpi) { return std::clamp(dpi, MinimumDpi, MaximumDpi); }

void IgnoreBrokenPipes() {
#ifdef Q_OS_UNIX
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void BoundScreenDpi() {
  int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
  if (dpi <= 0 && MayUseX11()) dpi = XServerDpi().value_or(0);
  if (dpi > 0 && BoundedDpi(dpi) != dpi)
    qputenv("QT_FONT_DPI", QByteArray::number(BoundedDpi(dpi)));
}

void ExitUnlessScreenPaints() {
  // Other platforms give a window its pixels only once it is shown.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  bool paints = false;
  {
    const TStartMessagesDropped dropped;
    paints = ScreenPaints();
  }
  if (paints) return;
  const QString program = QCoreApplication::arguments().value(0).section(u'/', -1);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QByteArray line =
      (UnpaintableScreenMessage(program, QString::fromLocal8Bit(qgetenv("DISPLAY")),
                                screen != nullptr ? screen->depth() : 0) +
       u'\n')
          .toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
  // No window was shown; the application object is left to the operating system.
  std::_Exit(1);
}

void SendWindowRequests() {
#ifdef GLOKSON_HAVE_XCB
  // The offscreen platform answers for X11 too, with no connection of its own.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr)
    xcb_flush(connection);
#endif
}

QString UnpaintableScreenMessage(const QString& program, const QString& display, int depth) {
  const QString prefix = program.isEmpty() ? QString() : program + QStringLiteral(": ");
  return prefix + QStringLiteral(
                      "cannot draw on display \"%1\": its %2-bit colour screen is not "
                      "supported")
                      .arg(display)
                      .arg(depth);
}

std::optional<int> XftDpiFromResources(const QByteArray& resources) {
  static const QByteArray name = QByteArrayLiteral("Xft.dpi:\t");
  std::optional<int> dpi;
  for (const QByteArray& line : resources.split('\n')) {
    if (!line.startsWith(name)) continue;
    const QByteArray text = line.mid(name.size());
    bool ok = false;
    int value = text.toInt(&ok);
    // GNOME 3 once wrote it with a fraction.
    if (!ok) value = qRound(text.toDouble(&ok));
    if (ok) dpi = value;
  }
  return dpi;
}

std::optional<int> XftDpiFromXSettings(const QByteArray& settings) {
  // Byte order, three unused bytes, serial, number of settings; then the settings, each
  // padded to four bytes: type, unused byte, name length, name, serial of its last change,
  // value (an integer; a string with its length; or a colour of four 16-bit parts).
  if (settings.size() < 12) return std::nullopt;
  const char order = settings.at(0);
  if (order != 0 && order != 1) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uchar*>(settings.constData());
  const qsizetype size = settings.size();
  auto u16 = [&](qsizetype at) {
    return order == 0 ? qFromLittleEndian<quint16>(bytes + at)
                      : qFromBigEndian<quint16>(bytes + at);
  };
  auto i32 = [&](qsizetype at) {
    return order == 0 ? qFromLittleEndian<qint32>(bytes + at) : qFromBigEndian<qint32>(bytes + at);
  };
  auto padded = [](qsizetype length) { return (length + 3) / 4 * 4; };
  const quint32 count = static_cast<quint32>(i32(8));
  std::optional<int> dpiTimes1024;
  qint64 newest = -1;
  qsizetype at = 12;
  for (quint32 i = 0; i < count; ++i) {
    if (size - at < 4) break;
    const uchar type = bytes[at];
    const qsizetype nameLength = u16(at + 2);
    at += 4;
    if (size - at < padded(nameLength) + 4) break;
    const QByteArray name(settings.constData() + at, nameLength);
    at += padded(nameLength);
    const qint32 serial = i32(at);
    at += 4;
    std::optional<int> value;
    if (type == 0) {
      if (size - at < 4) break;
      value = i32(at);
      at += 4;
    } else if (type == 1) {
      if (size - at < 4) break;
      const qint32 length = i32(at);
      at += 4;
      if (length < 0 || size - at < padded(length)) break;
      bool ok = false;
      const int number = QByteArray(settings.constData() + at, length).toInt(&ok);
      if (ok) value = number;
      at += padded(length);
    } else if (type == 2) {
      if (size - at < 8) break;
      at += 8;
    } else {
      break;
    }
    // A setting given twice counts with its newer change, as Qt counts it.
    if (name == "Xft/DPI" && serial > newest) {
      newest = serial;
      dpiTimes1024 = value;
    }
  }
  if (!dpiTimes1024) return std::nullopt;
  return *dpiTimes1024 / 1024;
}

}  // namespace platform
