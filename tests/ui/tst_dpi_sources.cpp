// Where an X display's dpi is read from before Qt starts: the resource database's Xft.dpi line
// and a settings manager's Xft/DPI, as Qt's X11 platform reads them; and the bound.
#include <QtEndian>
#include <QtTest>

#include <optional>

#include "platform/dpi.h"

// Checks, without a display, three pure functions that turn raw display settings into a dpi
// figure. Resource text goes in as literal bytes, while settings manager properties are built byte
// by byte by the helpers below, in both byte orders and sometimes damaged on purpose. An empty
// optional stands for no usable dpi, which keeps it apart from any number. The readers pass on
// even 100000 unbounded; limiting is tested separately as its own step.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// One XSETTINGS setting: type (0 integer, 1 string), name, serial of its last change, value.
struct TSetting {
  int type;
  QByteArray name;
  qint32 serial;
  // An integer must already be encoded in the property's byte order, since XSettings copies these
  // bytes as they are.
  QByteArray value;  // four bytes for an integer, the text for a string
};

// Fills up to a multiple of four: the 7 bytes of Xft/DPI become 8, while a length already
// divisible by four stays unchanged.
QByteArray Padded(QByteArray bytes) {
  while (bytes.size() % 4 != 0) bytes.append('\0');
  return bytes;
}

// The manager's property as the XSETTINGS protocol lays it out, in either byte order.
QByteArray XSettings(bool bigEndian, const QList<TSetting>& settings) {
  auto u16 = [bigEndian](quint16 v) {
    QByteArray b(2, '\0');
    bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
    return b;
  };
  auto i32 = [bigEndian](qint32 v) {
    QByteArray b(4, '\0');
    bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
    return b;
  };
  QByteArray data;
  data.append(char(bigEndian ? 1 : 0)).append(3, '\0');
  // The header is 12 bytes: order byte, three fillers, the property's serial, then the count at
  // offset 8.
  data += i32(1) + i32(static_cast<qint32>(settings.size()));
  for (const TSetting& s : settings) {
    data.append(char(s.type)).append('\0');
    // The length written is that of the bare name, without its padding, so a reader has to round
    // it up itself to find the serial.
    data += u16(static_cast<quint16>(s.name.size())) + Padded(s.name) + i32(s.serial);
    if (s.type == 1) {
      data += i32(static_cast<qint32>(s.value.size())) + Padded(s.value);
    } else {
      data += s.value;
    }
  }
  return data;
}

QByteArray Int32(bool bigEndian, qint32 v) {
  QByteArray b(4, '\0');
  bigEndian ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
  return b;
}

}  // namespace

class DpiSourceTests : public QObject {
  Q_OBJECT

 private slots:
  void resourceDatabase_data() {
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<std::optional<int>>("dpi");
    QTest::newRow("none") << QByteArray("Xft.antialias:\t1\n") << std::optional<int>();
    QTest::newRow("whole") << QByteArray("Xcursor.size:\t24\nXft.dpi:\t100000\n")
                           << std::optional<int>(100000);
    QTest::newRow("with a fraction, rounded") << QByteArray("Xft.dpi:\t96.6") << std::optional(97);
    QTest::newRow("the last line counts")
        << QByteArray("Xft.dpi:\t1\nXft.dpi:\t400\n") << std::optional(400);
    // A value that is no number must not wipe out the 144 already found.
    QTest::newRow("an unreadable last line leaves the one before")
        << QByteArray("Xft.dpi:\t144\nXft.dpi:\tlarge\n") << std::optional(144);
    // xrdb writes a tab after the colon; Qt looks for exactly that.
    QTest::newRow("a space instead of the tab")
        << QByteArray("Xft.dpi: 400\n") << std::optional<int>();
    QTest::newRow("another resource's name")
        << QByteArray("*Xft.dpi:\t400\n") << std::optional<int>();
  }
  void resourceDatabase() {
    QFETCH(QByteArray, resources);
    QTEST(platform::XftDpiFromResources(resources), "dpi");
  }

  void settingsManager_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<std::optional<int>>("dpi");
    for (const bool big : {false, true}) {
      const char* order = big ? "big-endian" : "little-endian";
      const TSetting theme{1, "Net/ThemeName", 0, "Adwaita"};
      QTest::addRow("%s, among others", order)
          << XSettings(big, {theme, {0, "Xft/DPI", 3, Int32(big, 100000 * 1024)}})
          << std::optional(100000);
      // 98304 is 96 * 1024, so adding 1023 stays just below 97 and gives 96; the resource line's
      // 96.6 is rounded up instead.
      QTest::addRow("%s, in 1/1024 dpi, cut", order)
          << XSettings(big, {{0, "Xft/DPI", 0, Int32(big, 98304 + 1023)}}) << std::optional(96);
      QTest::addRow("%s, as a string", order)
          << XSettings(big, {{1, "Xft/DPI", 0, "409600"}}) << std::optional(400);
      // The higher serial comes first here, so a reader that simply kept the last entry would
      // return 1 and fail.
      QTest::addRow("%s, the newer of two", order)
          << XSettings(big, {{0, "Xft/DPI", 5, Int32(big, 480 * 1024)},
                             {0, "Xft/DPI", 2, Int32(big, 1024)}})
          << std::optional(480);
      QTest::addRow("%s, not there", order) << XSettings(big, {theme}) << std::optional<int>();
    }
    const QByteArray whole = XSettings(false, {{0, "Xft/DPI", 0, Int32(false, 400 * 1024)}});
    // The property is 32 bytes long, so this leaves only two of the value's four bytes.
    QTest::newRow("cut off in the value") << whole.chopped(2) << std::optional<int>();
    // Ten bytes end inside the count, which occupies bytes 8 to 11.
    QTest::newRow("cut off in the header") << whole.left(10) << std::optional<int>();
    QByteArray wrongOrder = whole;
    wrongOrder[0] = 7;
    QTest::newRow("no byte order") << wrongOrder << std::optional<int>();
    QByteArray tooMany = whole;
    // Overwrites the count in the order the property was built with; the one real setting must
    // still be found before the data runs out.
    qToLittleEndian<qint32>(1000, tooMany.data() + 8);
    QTest::newRow("more settings counted than given") << tooMany << std::optional(400);
  }
  void settingsManager() {
    QFETCH(QByteArray, settings);
    QTEST(platform::XftDpiFromXSettings(settings), "dpi");
  }

  void bounds_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("bounded");
    // Both ends are tried on and just outside the range: 48 and 480 stay, 47 and 481 are pulled
    // in.
    QTest::newRow("1") << 1 << 48;
    QTest::newRow("47") << 47 << 48;
    QTest::newRow("48") << 48 << 48;
    QTest::newRow("96") << 96 << 96;
    QTest::newRow("480") << 480 << 480;
    QTest::newRow("481") << 481 << 480;
    QTest::newRow("100000") << 100000 << 480;
  }
  void bounds() {
    QFETCH(int, dpi);
    QTEST(platform::BoundedDpi(dpi), "bounded");
  }
};

QTEST_GUILESS_MAIN(DpiSourceTests)
#include "tst_dpi_sources.moc"
