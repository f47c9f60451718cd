// The program's windows in their start-up order, for the entry and for the tests that start it.
#pragma once

#include "platform/application.h"

// The device window first, which makes it the main window; the About box and the help window,
// both hidden, once it is shown. Run() (or ShowMainForm()) then shows it.
void CreateProgramForms(platform::TApplication& application);
