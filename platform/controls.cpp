// Self-sizing label, bevelled panel and picture box on Qt widgets.
#include "platform/controls.h"

#include <QEvent>
#include <QFile>
#include <QPainter>

#include "platform/jpeg.h"

namespace platform {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
}

void TLabel::setText(const QString& text) {
  QLabel::setText(text);
  AdjustBounds();
}

void TLabel::AdjustBounds() { resize(sizeHint()); }

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // QLabel drops its size hint on a font change only once it has had a text; an empty
    // caption would keep the old font's height.
    setIndent(indent());
    AdjustBounds();
  }
}

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::setBevelOuter(Bevel bevel) {
  outer_ = bevel;
  update();
}

void TPanel::setBevelInner(Bevel bevel) {
  inner_ = bevel;
  update();
}

void TPanel::setColor(const QColor& color) {
  color_ = color;
  update();
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect rect = this->rect();
  if (color_.isValid()) painter.fillRect(rect, color_);
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  // Win32 bevels: highlight on the top and left edges when raised, on the bottom and right when
  // lowered.
  auto drawBevel = [&](Bevel bevel) {
    if (bevel == bvNone) return;
    const QColor topLeft = bevel == bvRaised ? light : shadow;
    const QColor bottomRight = bevel == bvRaised ? shadow : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
  };
  drawBevel(outer_);
  drawBevel(inner_);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::setPictureResource(const QString& path) {
  resource_ = path;
  QFile file(path);
  SetPicture(file.open(QIODevice::ReadOnly) ? DecodeJpeg(file.readAll()) : QImage());
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture_);
}

}  // namespace platform
