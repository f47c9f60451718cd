// The About box: version and credits, shown modally.
#pragma once

#include <QDialog>

#include <memory>

#include "platform/forms.h"

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  // What the layout was scaled by for this screen.
  platform::TScale Scale;

  // Returns when the box is closed; nobody needs the result.
  int ShowModal();

 private:
  std::unique_ptr<Ui::TAboutBox> ui;
};

extern TAboutBox* AboutBox;
