// The application object: form creation and ownership, the main form's lifetime and the dialogs'
// parent, the general error report.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace platform {

// Thrown to leave a handler quietly: the general error report drops it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The name the program goes by when it sets none: the executable's file name after the last
// path separator, cut at its first full stop, every character but the first in lower case.
QString ApplicationTitleFromPath(const QString& executablePath);

// The error report's text: a full stop is added when the last character's code is above ".".
QString MessageWithFullStop(const QString& message);

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // The program takes no command-line options, so Qt is given only argv[0]; the rest is left
  // to the caller (a test program's own options, say).
  TApplication(int argc, char** argv);
  ~TApplication() override;

  // Creates a form owned by the application and stores it in the program-wide reference.
  // The first form created is the main form: closing it ends the event loop. A dialog form is
  // made transient for the main form each time it is shown.
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = new Form;
    Adopt(reference, [&reference] {
      delete reference;
      reference = nullptr;
    });
  }

  // Like CreateForm, but the form is made only once the main form is shown, in the event loop's
  // first turn: the main form reaches the screen without waiting for windows that start hidden,
  // and nothing a user does can reach them before they exist. Made in the order asked for.
  template <class Form>
  void CreateFormOnceShown(Form*& reference) {
    formsOnceShown_.push_back([this, &reference] { CreateForm(reference); });
  }

  // Shows the main form; the forms asked for with CreateFormOnceShown follow in the event loop's
  // next turn.
  void ShowMainForm();

  // Shows the main form as ShowMainForm does and runs the event loop until the main form is
  // closed.
  int Run();

  // Destroys every form created here, newest first (also done on destruction); forms not made
  // yet are not made any more.
  void DestroyForms();

  QWidget* MainForm() const { return mainForm_; }

  // Derived from the executable's file name.
  QString Title() const;

  // The error box: error icon, one OK button, the application title as caption.
  void ShowException(const QString& message);

  // The error report for the exception being handled: dropped for EAbort, else the error box.
  void HandleException(std::exception_ptr error);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void Adopt(QWidget* form, std::function<void()> destroy);
  void CreateFormsOnceShown();
  void GiveParent(QObject* shown) const;

  QWidget* mainForm_ = nullptr;
  std::vector<QWidget*> dialogs_;
  std::vector<std::function<void()>> destroyers_;
  std::vector<std::function<void()>> formsOnceShown_;
};

// The running TApplication, or nullptr under a plain QApplication.
TApplication* Application();

// Runs a handler so that an exception it raises goes to the error report right there.
// Qt's own code is not built to be unwound, so an exception left to reach notify() through
// a signal would skip Qt's clean-up on the way; notify() stays the net for everything else.
template <class Handler>
void Protected(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    TApplication* application = Application();
    if (application == nullptr) throw;
    application->HandleException(std::current_exception());
  }
}

// The one way a handler is connected: the signal runs it under Protected, for as long as
// context lives.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, QObject* context, Handler handler) {
  return QObject::connect(sender, signal, context, [handler] { Protected(handler); });
}

// A form's handler method, connected the same way.
template <class Sender, class Signal, class Form>
QMetaObject::Connection Connect(Sender* sender, Signal signal, Form* form, void (Form::*method)()) {
  return Connect(sender, signal, form, [form, method] { (form->*method)(); });
}

}  // namespace platform
