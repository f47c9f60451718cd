// The application object: form ownership, quitting with the main form, the dialogs' parent, the
// general error report.
#include "platform/application.h"

#include <QCloseEvent>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>

#include "platform/decimal_symbol.h"
#include "platform/dpi.h"
#include "platform/startup.h"
#ifdef Q_OS_WIN
#include "platform/windows_settings.h"
#endif

namespace platform {

namespace {

// The form toolkit's default face is missing outside Windows. Its successor comes first, then
// faces whose letters are about as narrow for their height, so that texts laid out for it
// (the help window's long lines above all) still fit whole; PT Sans, made for Cyrillic, keeps
// them on one line each once the form scales to its taller text. Wide faces come last.
void SubstituteFormFont() {
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"), QStringLiteral("PT Sans"),
       QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
       QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
}

// Qt's own texts (the boxes' menus, the accessibility actions) in the user's language, as the
// system's own menus are on Windows. Windows has no shared folder of Qt's catalogues, so the
// program carries them beside itself; without a catalogue they stay English.
void LoadToolkitTexts(QCoreApplication& application) {
#ifdef Q_OS_WIN
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
  auto* translator = new QTranslator(&application);
  if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

// What QApplication is constructed with. Qt keeps a reference to the count and the vector
// for the application's whole life, so they live as long as the process.
struct TQtArguments {
  int argc = 0;
  char* argv[2] = {nullptr, nullptr};
};

TQtArguments& QtArguments() {
  static TQtArguments arguments;
  return arguments;
}

// Runs before QApplication's constructor, which is where Qt reads the environment and the
// options. The windows scale themselves from the screen's dpi, so Qt's own device-pixel
// scaling is switched off, including the factors a desktop may export; and Qt's own options
// (-platform, -stylesheet, -qwindowtitle, -reverse, -style...) never reach it.
// Returns the count to construct QApplication with; the vector is QtArguments().argv.
int& BeforeQt(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  IgnoreBrokenPipes();
  BoundScreenDpi();
  TQtArguments& arguments = QtArguments();
  arguments.argc = argc > 0 && argv != nullptr && argv[0] != nullptr ? 1 : 0;
  arguments.argv[0] = arguments.argc == 1 ? argv[0] : nullptr;
  return arguments.argc;
}

}  // namespace

QString ApplicationTitleFromPath(const QString& executablePath) {
#ifdef Q_OS_WIN
  const qsizetype separator =
      std::max({executablePath.lastIndexOf(u'\\'), executablePath.lastIndexOf(u'/'),
                executablePath.lastIndexOf(u':')});
#else
  const qsizetype separator = executablePath.lastIndexOf(u'/');
#endif
  QString name = executablePath.mid(separator + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString MessageWithFullStop(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') return message + u'.';
  return message;
}

TApplication::TApplication(int argc, char** argv)
    : QApplication(WithDisplayCheck(BeforeQt(argc, argv), QtArguments().argv), QtArguments().argv) {
  ExitUnlessScreenPaints();
  // Both the platform and the screen passed: what Qt said on the way may be shown.
  ReleaseStartMessages();
  SubstituteFormFont();
  LoadToolkitTexts(*this);
  RereadDecimalSymbol();
#ifdef Q_OS_WIN
  FollowWindowsRegionalSettings(*this);
#endif
  // Only the main form decides when the program ends.
  setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Adopt(QWidget* form, std::function<void()> destroy) {
  if (mainForm_ == nullptr) {
    mainForm_ = form;
  } else if (form->windowType() == Qt::Dialog) {
    dialogs_.push_back(form);
  }
  destroyers_.push_back(std::move(destroy));
}

// Without it Qt makes a dialog transient for its hidden group leader, and on Wayland gives it no
// parent at all, so the desktop neither keeps it above the main window nor places it by it.
void TApplication::GiveParent(QObject* shown) const {
  if (mainForm_ == nullptr || std::find(dialogs_.begin(), dialogs_.end(), shown) == dialogs_.end())
    return;
  mainForm_->winId();  // its native window, for the dialog to point at
  if (QWindow* window = static_cast<QWidget*>(shown)->windowHandle())
    window->setTransientParent(mainForm_->windowHandle());
}

void TApplication::DestroyForms() {
  formsOnceShown_.clear();
  mainForm_ = nullptr;
  dialogs_.clear();
  while (!destroyers_.empty()) {
    auto destroy = std::move(destroyers_.back());
    destroyers_.pop_back();
    destroy();
  }
}

void TApplication::ShowMainForm() {
  if (mainForm_ == nullptr) return;
  mainForm_->show();
  if (formsOnceShown_.empty()) return;
  // The window is mapped now rather than after the forms that follow.
  SendWindowRequests();
  QTimer::singleShot(0, this, &TApplication::CreateFormsOnceShown);
}

void TApplication::CreateFormsOnceShown() {
  std::vector<std::function<void()>> creators = std::move(formsOnceShown_);
  formsOnceShown_.clear();
  for (const auto& create : creators) create();
}

int TApplication::Run() {
  if (mainForm_ == nullptr) return 0;
  if (!mainForm_->isVisible()) ShowMainForm();
  return exec();
}

QString TApplication::Title() const { return ApplicationTitleFromPath(applicationFilePath()); }

void TApplication::ShowException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, Title(), MessageWithFullStop(message), QMessageBox::Ok);
  box.exec();
}

void TApplication::HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const std::exception& exception) {
    ShowException(QString::fromUtf8(exception.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown exception"));
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::LocaleChange) RereadDecimalSymbol();
  if (event->type() == QEvent::Show) GiveParent(receiver);
  try {
    const bool handled = QApplication::notify(receiver, event);
    if (event->type() == QEvent::Close && receiver == mainForm_ && mainForm_ != nullptr &&
        event->isAccepted()) {
      quit();
    }
    return handled;
  } catch (...) {
    HandleException(std::current_exception());
  }
  return false;
}

TApplication* Application() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

}  // namespace platform
