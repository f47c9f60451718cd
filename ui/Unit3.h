// The help window: the exercise explained, modeless, hidden rather than closed.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/forms.h"

namespace Ui {
class TForm3;
}

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // What the layout was scaled by for this screen.
  platform::TScale Scale;

  // Makes the window visible with the focus in the text and brings it to the front; an open
  // window is only brought forward.
  void Show();

  void Button1Click();

 private:
  std::unique_ptr<Ui::TForm3> ui;
};

extern TForm3* Form3;
