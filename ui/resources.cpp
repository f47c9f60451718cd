// Registration of the embedded resources, and the program's icon that comes with them.
#include "ui/resources.h"

#include <QApplication>
#include <QIcon>
#include <QtGlobal>

void EnsureResources() {
  // Each window asks; registering and loading the icon once is enough.
  static const bool registered = [] {
    Q_INIT_RESOURCE(glokson);
    // No window has an icon of its own: the task bar and the title bars show the program's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    return true;
  }();
  static_cast<void>(registered);
}
