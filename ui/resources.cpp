// Registration of the embedded resources, and the program's icon that comes with them.
#include "ui/resources.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QtGlobal>

void EnsureResources() {
  // Each window asks; registering and loading the icon once is enough.
  static const bool registered = [] {
    Q_INIT_RESOURCE(glokson);
    // No window has an icon of its own: the task bar and the title bars show the program's.
    // Read as the PNG it is: by its name alone, which has no suffix, Qt would first ask the MIME
    // database and every image plugin what it holds.
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/MAINICON"), "PNG")));
    return true;
  }();
  static_cast<void>(registered);
}
