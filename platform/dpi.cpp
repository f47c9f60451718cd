// The screen's dpi: read from the X server before Qt starts, held in bounds, and as Qt has it.
#include "platform/dpi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>

#ifdef GLOKSON_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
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

std::optional<int> RootWindowDpi(xcb_connection_t* connection, int screenNumber) {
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
  if (xcb_connection_has_error(connection) == 0) dpi = RootWindowDpi(connection, screenNumber);
  xcb_disconnect(connection);
  return dpi;
}

#else

std::optional<int> XServerDpi() { return std::nullopt; }

#endif

}  // namespace

int BoundedDpi(int dpi) { return std::clamp(dpi, MinimumDpi, MaximumDpi); }

int ScreenDpi() {
  // With Qt's own scaling off (the application object sees to it) this is the platform's
  // logical dpi unchanged.
  // The bound is set before Qt starts; it is kept here too for a settings manager's change of
  // the dpi while the program runs.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? BoundedDpi(qRound(screen->logicalDotsPerInchY()))
                           : DesignPixelsPerInch;
}

void BoundScreenDpi() {
  int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
  if (dpi <= 0 && MayUseX11()) dpi = XServerDpi().value_or(0);
  if (dpi > 0 && BoundedDpi(dpi) != dpi)
    qputenv("QT_FONT_DPI", QByteArray::number(BoundedDpi(dpi)));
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
