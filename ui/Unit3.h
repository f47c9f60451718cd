// The help window: the exercise explained, modeless, hidden rather than closed.
#pragma once

#include <QWidget>

#include "ui_Unit3.h"

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  Ui::TForm3 ui;

  // Makes the window visible and brings it to the front; an open window is only brought forward.
  void Show();

  void Button1Click();
};

extern TForm3* Form3;
