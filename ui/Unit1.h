// The device window: two inputs, two outputs, the two buttons, the refusal captions, the banner,
// the menu.
#pragma once

#include <QMainWindow>

#include "platform/forms.h"
#include "ui_Unit1.h"

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  Ui::TForm1 ui;
  // What the layout was scaled by for this screen.
  platform::TScale Scale;

  void Button1Click();
  void Button2Click();
  void N3Click();
  void N4Click();
  void N5Click();
};

extern TForm1* Form1;
