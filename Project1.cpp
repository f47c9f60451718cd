// Program entry of Глоксон №2: creates the three windows, shows the device window, runs until it is
// closed.
#include "platform/application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

int main(int argc, char* argv[]) {
  platform::TApplication Application(argc, argv);
  Application.CreateForm(Form1);
  Application.CreateForm(AboutBox);
  Application.CreateForm(Form3);
  return Application.Run();
}
