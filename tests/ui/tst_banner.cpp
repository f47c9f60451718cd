// The banner picture: decoded by libjpeg from the embedded bytes, and a damaged picture failing
// softly.
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/controls.h"
#include "platform/jpeg.h"
#include "ui/Unit1.h"
#include "ui/resources.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

QByteArray Banner() {
  EnsureResources();
  QFile file(":/banner.jpg");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The banner with its frame header claiming another size, as a forged file would.
QByteArray BannerClaiming(int width, int height) {
  QByteArray bytes = Banner();
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
  if (frame < 0) return {};
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 0xFF);
  bytes[frame + 7] = char(width >> 8);
  bytes[frame + 8] = char(width & 0xFF);
  return bytes;
}

// A clean picture of that size, with some detail to encode, from libjpeg itself: Qt's own JPEG
// writer is a plugin that a Qt built without it (as for Windows here) lacks.
QByteArray Picture(int width, int height, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<JSAMPLE>(x & 0xFF);
      row[x * 3 + 1] = static_cast<JSAMPLE>(y & 0xFF);
      row[x * 3 + 2] = static_cast<JSAMPLE>((x ^ y) & 0xFF);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  std::free(out);
  return bytes;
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
    // Forged headers are refused before anything is allocated for them.
    QTest::newRow("claims 16000 x 16000") << BannerClaiming(16000, 16000);
    QTest::newRow("claims 65500 x 65500") << BannerClaiming(65500, 65500);
    QTest::newRow("claims 65500 x 39") << BannerClaiming(65500, 39);
  }
  void damagedPicturesGiveNothing() {
    QFETCH(QByteArray, bytes);
    QVERIFY(platform::DecodeJpeg(bytes).isNull());
  }

  // Clean pictures: 4096 pixels a side at most, and no more working memory than a few
  // megabytes, which a progressive picture's coefficients of 3000 x 3000 exceed.
  void picturesBeyondTheBoundsGiveNothing_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("4096 wide") << QSize(4096, 16) << false << true;
    QTest::newRow("4097 wide") << QSize(4097, 16) << false << false;
    QTest::newRow("4097 high") << QSize(16, 4097) << true << false;
    QTest::newRow("3000 x 3000 in one pass") << QSize(3000, 3000) << false << true;
    QTest::newRow("3000 x 3000 progressive") << QSize(3000, 3000) << true << false;
  }
  void picturesBeyondTheBoundsGiveNothing() {
    QFETCH(QSize, size);
    QFETCH(bool, progressive);
    QFETCH(bool, decodes);
    const QByteArray bytes = Picture(size.width(), size.height(), progressive);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(bytes.contains(QByteArray("\xFF\xC2", 2)), progressive);
    const QImage picture = platform::DecodeJpeg(bytes);
    QCOMPARE(picture.isNull(), !decodes);
    if (decodes) QCOMPARE(picture.size(), size);
  }

  void windowWithoutItsPictureRunsOn() {
    uitest::TWindows windows;
    platform::TImage* banner = Control<platform::TImage>(Form1, "Image1");
    QCOMPARE(banner->Picture().size(), QSize(166, 39));
    banner->SetPicture(platform::DecodeJpeg(Banner().left(300)));
    QVERIFY(banner->Picture().isNull());
    // The empty frame shows the window's background.
    const QColor background = Form1->palette().color(QPalette::Window);
    QCOMPARE(uitest::PaintedPixel(banner, QPoint(20, 20)), background);
    QTest::mouseClick(Control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), uitest::Refusal1);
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
