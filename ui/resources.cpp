// Registration of the embedded resources.
#include "ui/resources.h"

#include <QtGlobal>

void EnsureResources() { Q_INIT_RESOURCE(glokson); }
