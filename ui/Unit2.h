// The About box: version and credits, shown modally.
#pragma once

#include <QDialog>

#include "ui_Unit2.h"

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  Ui::TAboutBox ui;

  // Returns when the box is closed; nobody needs the result.
  int ShowModal();
};

extern TAboutBox* AboutBox;
