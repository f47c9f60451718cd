// The program's windows in their start-up order.
#include "ui/program.h"

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

void CreateProgramForms(platform::TApplication& application) {
  application.CreateForm(Form1);
  // Hidden until the menu asks for them, so the device window need not wait for them.
  application.CreateFormOnceShown(AboutBox);
  application.CreateFormOnceShown(Form3);
}
