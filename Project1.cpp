// Program entry of Глоксон №2: creates the three windows, shows the device window, runs until it is
// closed.
#include "platform/application.h"
#include "ui/program.h"

int main(int argc, char* argv[]) {
  platform::TApplication Application(argc, argv);
  CreateProgramForms(Application);
  return Application.Run();
}
