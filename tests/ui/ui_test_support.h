// Shared by the window tests: offscreen start-up, the three windows, and driving them as a pupil
// does.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QtTest>

#include <initializer_list>

#include "device_cases.h"

class QAction;
class QLineEdit;
class QMainWindow;
class QMenu;
class QWidget;

namespace uitest {

// The refusal captions, as the window shows them.
inline const QString Refusal1 = QString::fromUtf8(devicecases::Refusal1);
inline const QString Refusal2 = QString::fromUtf8(devicecases::Refusal2);

// The three windows created through the program's own start-up (Form1 shown, then AboutBox and
// Form3 in the event loop's first turn), Form1 active, all destroyed by the application object
// again when the fixture goes.
class TWindows {
 public:
  TWindows();
  ~TWindows();
  TWindows(const TWindows&) = delete;
  TWindows& operator=(const TWindows&) = delete;
};

// Types text into the widget with the keyboard, one key press per character.
void TypeText(QWidget* widget, const QString& text);
// Clicks into an edit box, erases what it holds and types text there.
void Enter(QLineEdit* edit, const QString& text);
// One row of a Qt Test data table whose columns all hold texts.
void TextRow(const char* name, std::initializer_list<QString> columns);
// Puts text on the clipboard and pastes it with Ctrl+V.
void Paste(QWidget* widget, const QString& text);
// Opens menu on the form's menu bar with the mouse and clicks action in it.
void ClickMenu(QMainWindow* form, QMenu* menu, QAction* action);
// Chooses action in the open popup menu as a mouse does: over the item, then a click.
void ChooseMenuItem(QMenu* menu, QAction* action);
// Rounded as the form toolkit's MulDiv, computed here rather than taken from the code under test.
int MulDiv(int value, int numerator, int denominator);
// The dpi the test runs at: QT_FONT_DPI when set (one run of a test program per dpi), else
// the designed 96.
int TestDpi();
// The text height of the font the form uses: with the designed 13 it makes the scale.
int TextHeight(const QWidget* form);
// A layout rectangle in 96-dpi pixels as it must appear on this form: position and size each
// scaled by the form's text height / 13.
QRect Scaled(const QWidget* form, const QRect& design);
QSize Scaled(const QWidget* form, const QSize& design);
// The pixel colour of a widget as painted.
QColor PaintedPixel(QWidget* widget, QPoint at);

// The control of that class and object name in a window, found as the pupil's view of it (the
// windows keep their layouts to themselves). A missing one ends the test program, naming it.
template <class T>
T* Control(const QObject* root, const char* name) {
  T* control = root->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    qFatal("no %s named \"%s\" in %s", T::staticMetaObject.className(), name,
           root->metaObject()->className());
  }
  return control;
}

// The offscreen platform unless told otherwise, and a Russian locale: the decimal symbol is a
// comma.
void PrepareEnvironment();

// Runs one Qt Test class under the program's own application object.
template <class Tests>
int Run(int argc, char** argv);

}  // namespace uitest

#include "platform/application.h"

template <class Tests>
int uitest::Run(int argc, char** argv) {
  PrepareEnvironment();
  // Qt gets the program's name only, as in the program; the test's options go to qExec.
  platform::TApplication application(argc, argv);
  Tests tests;
  return QTest::qExec(&tests, argc, argv);
}

#define GLOKSON_UI_TEST_MAIN(Tests) \
  int main(int argc, char** argv) { return uitest::Run<Tests>(argc, argv); }
