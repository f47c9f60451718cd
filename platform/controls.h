// Controls the form toolkit has and Qt lacks: self-sizing label, bevelled panel, picture box.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace platform {

// A label that always takes the size of its text, so a caption is never clipped.
// Transparent: it shows its parent's background.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);

  // Hides QLabel::setText so that every caption change resizes the label.
  void setText(const QString& text);
  void AdjustBounds();

 protected:
  void changeEvent(QEvent* event) override;
};

// A panel with an outer and an inner bevel, each none, lowered or raised, one pixel wide.
class TPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(Bevel bevelOuter READ bevelOuter WRITE setBevelOuter)
  Q_PROPERTY(Bevel bevelInner READ bevelInner WRITE setBevelInner)
  Q_PROPERTY(QColor color READ color WRITE setColor)

 public:
  enum Bevel { bvNone, bvLowered, bvRaised };
  Q_ENUM(Bevel)

  explicit TPanel(QWidget* parent = nullptr);

  Bevel bevelOuter() const { return outer_; }
  void setBevelOuter(Bevel bevel);
  Bevel bevelInner() const { return inner_; }
  void setBevelInner(Bevel bevel);
  // An invalid colour means the parent's background.
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_ = bvRaised;
  Bevel inner_ = bvNone;
  QColor color_;
};

// A picture box: the picture at its natural size in the top-left corner, never stretched.
class TImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString pictureResource READ pictureResource WRITE setPictureResource)

 public:
  explicit TImage(QWidget* parent = nullptr);

  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);

  // Loads a JPEG picture from a resource; a missing or damaged one leaves the box empty.
  QString pictureResource() const { return resource_; }
  void setPictureResource(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QString resource_;
};

}  // namespace platform
