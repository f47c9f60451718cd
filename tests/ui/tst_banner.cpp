// The banner picture: decoded by libjpeg from the embedded bytes, and a damaged picture failing
// softly.
#include <QFile>
#include <QtTest>

#include <memory>

#include "platform/controls.h"
#include "platform/jpeg.h"
#include "ui/Unit1.h"
#include "ui/resources.h"
#include "ui_test_support.h"

namespace {

QByteArray Banner() {
  EnsureResources();
  QFile file(":/banner.jpg");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class BannerTests : public QObject {
  Q_OBJECT

 private slots:
  void embeddedBannerDecodes() {
    const QByteArray bytes = Banner();
    QVERIFY(!bytes.isEmpty());
    // Progressive: a start-of-frame marker of that kind.
    QVERIFY(bytes.contains(QByteArray("\xFF\xC2", 2)));
    const QImage picture = platform::DecodeJpeg(bytes);
    QCOMPARE(picture.size(), QSize(166, 39));
    // Glowing green eyes on a near-black ground.
    QColor brightest = picture.pixelColor(0, 0);
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.green() > brightest.green()) brightest = c;
      }
    }
    QVERIFY(brightest.green() > 200);
    QVERIFY(brightest.green() > brightest.red() && brightest.green() > brightest.blue());
    QVERIFY(picture.pixelColor(0, 0).lightness() < 40);
  }

  void damagedPicturesGiveNothing_data() {
    const QByteArray banner = Banner();
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a JPEG") << QByteArray("GIF89a, or anything else at all");
    QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
    QTest::newRow("header cut") << banner.left(100);
    QTest::newRow("scans cut") << banner.left(banner.size() * 6 / 10);
    QTest::newRow("end marker missing") << banner.left(banner.size() - 2);
    QByteArray zeroHeight = banner;
    const qsizetype frame = zeroHeight.indexOf(QByteArray("\xFF\xC2", 2));
    // The frame header's height field.
    zeroHeight[frame + 5] = 0;
    zeroHeight[frame + 6] = 0;
    QTest::newRow("zero height") << zeroHeight;
    QByteArray noise(4096, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) & 0xFF);
    noise[0] = char(0xFF);
    noise[1] = char(0xD8);
    QTest::newRow("noise after the start marker") << noise;
  }
  void damagedPicturesGiveNothing() {
    QFETCH(QByteArray, bytes);
    QVERIFY(platform::DecodeJpeg(bytes).isNull());
  }

  void windowWithoutItsPictureRunsOn() {
    uitest::TWindows windows;
    QCOMPARE(Form1->ui.Image1->Picture().size(), QSize(166, 39));
    Form1->ui.Image1->SetPicture(platform::DecodeJpeg(Banner().left(300)));
    QVERIFY(Form1->ui.Image1->Picture().isNull());
    // The empty frame shows the window's background.
    const QColor background = Form1->palette().color(QPalette::Window);
    QCOMPARE(uitest::PaintedPixel(Form1->ui.Image1, QPoint(20, 20)), background);
    QTest::mouseClick(Form1->ui.Button1, Qt::LeftButton);
    QCOMPARE(Form1->ui.Label5->text(), uitest::Refusal1);
  }

  void missingResourceLeavesThePictureBoxEmpty() {
    platform::TImage image;
    image.setPictureResource(":/no-such-picture.jpg");
    QVERIFY(image.Picture().isNull());
    image.setPictureResource(":/banner.jpg");
    QCOMPARE(image.Picture().size(), QSize(166, 39));
  }
};

GLOKSON_UI_TEST_MAIN(BannerTests)
#include "tst_banner.moc"
