// The device window: two inputs, two outputs, the two buttons, the refusal captions, the banner,
// the menu.
#pragma once

#include <QMainWindow>

#include <memory>

#include "platform/forms.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // What the layout was scaled by for this screen.
  platform::TScale Scale;

  void Button1Click();
  void Button2Click();
  void N3Click();
  void N4Click();
  void N5Click();

 private:
  std::unique_ptr<Ui::TForm1> ui;
};

extern TForm1* Form1;
