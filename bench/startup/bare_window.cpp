// The bare Qt window that start-up is compared against: the device window's controls, nothing else.
// Keep it unchanged: every start-up ratio in the README is measured against this program.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace {

// Works for widget classes whose constructor takes a text and then a parent, as QLabel, QLineEdit
// and QPushButton do. The parent owns the widget and deletes it, so callers may ignore the
// returned pointer.
template <typename T>
T* Place(QWidget* parent, const QRect& geometry, const QString& text = {}) {
  auto* widget = new T(text, parent);
  widget->setGeometry(geometry);
  return widget;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare Qt window"));

  QMenu* file = window.menuBar()->addMenu(QStringLiteral("Файл"));
  // Closing the last visible window also ends the event loop, so this entry leaves the program.
  file->addAction(QStringLiteral("Выход"), &window, &QWidget::close);
  QMenu* help = window.menuBar()->addMenu(QStringLiteral("Помощь"));
  // This entry and the next have no handler; they are there for the menu's building cost.
  help->addAction(QStringLiteral("О программе"));
  help->addAction(QStringLiteral("Справка"));

  auto* central = new QWidget(&window);
  window.setCentralWidget(central);
  auto* panel = new QFrame(central);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setGeometry(16, 56, 505, 137);

  Place<QLabel>(panel, {32, 16, 36, 13}, QStringLiteral("Вход 1"));
  Place<QLineEdit>(panel, {32, 32, 161, 21});
  Place<QLabel>(panel, {32, 72, 36, 13}, QStringLiteral("Вход 2"));
  Place<QLineEdit>(panel, {32, 88, 161, 21});
  Place<QLabel>(panel, {272, 16, 44, 13}, QStringLiteral("Выход 1"));
  Place<QLineEdit>(panel, {272, 32, 169, 21})->setReadOnly(true);
  Place<QLabel>(panel, {272, 72, 44, 13}, QStringLiteral("Выход 2"));
  Place<QLineEdit>(panel, {272, 88, 169, 21})->setReadOnly(true);
  Place<QPushButton>(central, {24, 208, 193, 41}, QStringLiteral("Обработать"));
  Place<QPushButton>(central, {24, 280, 193, 41}, QStringLiteral("Очистить входы и выходы"));
  // Zero width: the two labels show nothing but are still created and count in the start-up cost.
  Place<QLabel>(central, {288, 200, 0, 13});
  Place<QLabel>(central, {288, 240, 0, 13});

  // The menu bar's height is asked for after its menus are filled, and is added so that the
  // central area keeps 536 x 329; a 20-pixel bar gives a window 349 high.
  window.setFixedSize(536, 329 + window.menuBar()->sizeHint().height());
  window.show();
  return application.exec();
}
