// The About box: version and credits, shown modally.
#pragma once

#include <QDialog>

#include "platform/forms.h"
#include "ui_Unit2.h"

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  Ui::TAboutBox ui;
  // What the layout was scaled by for this screen.
  platform::TScale Scale;

  // Returns when the box is closed; nobody needs the result.
  int ShowModal();
};

extern TAboutBox* AboutBox;
