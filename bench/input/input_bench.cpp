// Hostile-input figures: paste latency and peak memory in the real windows, typing over a long
// session, the banner decoder given forged headers, and on X11 pastes and drops from slow or hung
// programs; each case in a fresh process.
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/edit_boxes.h"
#include "platform/jpeg.h"
#include "ui/Unit1.h"
#include "ui/program.h"
#include "ui/resources.h"

namespace {

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CurrentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// What a pupil might paste: "0…07", "   …7", or bytes from /dev/urandom taken as UTF-8 text.
QByteArray Payload(const std::string& kind, qsizetype size) {
  if (kind == "random") {
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937_64 random(42);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(random() & 0xFF);
    return bytes;
  }
  QByteArray bytes(size - 1, kind == "spaces" ? ' ' : '0');
  bytes.append('7');
  return bytes;
}

// The clipboard keeps the bytes as another program would offer them; they become text on paste.
void OfferOnClipboard(const QByteArray& bytes) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
  QApplication::clipboard()->setMimeData(data);
}

double Settled(QElapsedTimer& timer) {
  QCoreApplication::processEvents();
  Form1->repaint();
  QCoreApplication::processEvents();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The window keeps its layout private; the probes find its controls by name, as a test does.
template <class T>
T* Form1Control(const char* name) {
  T* control = Form1->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    std::fprintf(stderr, "the window has no control %s\n", name);
    std::exit(1);
  }
  return control;
}

void StartWindows(platform::TApplication& application) {
  CreateProgramForms(application);
  application.ShowMainForm();
  Form1->activateWindow();
  if (!QTest::qWaitForWindowActive(Form1)) std::fputs("the window did not become active\n", stderr);
}

// Pastes into input 1 (or output 1), then Tab to the next box, then presses a button: the
// processing one after an input, the clearing one after an output.
int PasteProbe(int argc, char** argv, const std::string& box, const std::string& kind,
               qsizetype size, bool guarded) {
  platform::TApplication application(argc, argv);
  StartWindows(application);
  QLineEdit* edit =
      box == "output" ? Form1Control<QLineEdit>("Edit3") : Form1Control<QLineEdit>("Edit1");
  if (!guarded) {
    for (QLineEdit* e : Form1->findChildren<QLineEdit*>())
      delete e->findChild<platform::TEditLengthGuard*>();
  }
  QTest::mouseClick(edit, Qt::LeftButton);
  OfferOnClipboard(Payload(kind, size));
  QElapsedTimer timer;
  timer.start();
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  const double paste = Settled(timer);
  timer.restart();
  QTest::keyClick(edit, Qt::Key_Tab);
  const double focus = Settled(timer);
  timer.restart();
  QTest::mouseClick(
      box == "output" ? Form1Control<QPushButton>("Button2") : Form1Control<QPushButton>("Button1"),
      Qt::LeftButton);
  const double press = Settled(timer);
  std::printf("%.0f %.0f %.0f %.0f %lld\n", paste, focus, press, PeakMiB(),
              static_cast<long long>(edit->text().size()));
  application.DestroyForms();
  return 0;
}

// 100,000 presses: "42" typed into input 1, then the clearing button, over and over.
int TypingProbe(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  StartWindows(application);
  QLineEdit* edit = Form1Control<QLineEdit>("Edit1");
  constexpr int Rounds = 100000 / 3;
  const auto round = [edit] {
    QTest::keyClick(edit, Qt::Key_4);
    QTest::keyClick(edit, Qt::Key_2);
    QTest::mouseClick(Form1Control<QPushButton>("Button2"), Qt::LeftButton);
  };
  for (int i = 0; i < 1000; ++i) round();  // caches and pools settle first
  const double before = CurrentKiB();
  for (int i = 0; i < Rounds; ++i) round();
  const double after = CurrentKiB();
  std::printf("%.0f %.0f %.1f\n", before, after, (after - before) * 1024.0 / (Rounds * 3.0));
  application.DestroyForms();
  return 0;
}

// The banner with its frame header claiming another size. The resources come with the program's
// icon, which is a pixmap and so needs an application object.
int JpegProbe(int argc, char** argv, int width, int height) {
  QGuiApplication application(argc, argv);
  EnsureResources();
  QFile file(QStringLiteral(":/banner.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  QByteArray bytes = file.readAll();
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
  if (frame < 0) return 1;
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  const double base = PeakMiB();
  QElapsedTimer timer;
  timer.start();
  const QImage picture = platform::DecodeJpeg(bytes);
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf("%.3f %.1f %d\n", ms, PeakMiB() - base, picture.isNull() ? 0 : 1);
  return 0;
}

// One case of another program's transfer on X11, as the owner program plays it.
struct TXCase {
  const char* name;
  const char* what;
  std::vector<const char*> owner;  // the owner program's options
  enum { CtrlV, MiddleClick, Drop } way;
};

const std::vector<TXCase>& XCases() {
  static const std::vector<TXCase> cases = {
      {"normal", "an owner that answers, Ctrl+V (1 KiB)", {"--repeat", "7", "1024"}, TXCase::CtrlV},
      {"normal-primary",
       "an owner that answers, middle click (1 KiB)",
       {"--selection", "PRIMARY", "--repeat", "7", "1024"},
       TXCase::MiddleClick},
      {"hung", "a hung owner, Ctrl+V", {"--answer", "none", "--repeat", "7", "16"}, TXCase::CtrlV},
      {"hung-primary",
       "a hung owner, middle click",
       {"--selection", "PRIMARY", "--answer", "none", "--repeat", "7", "16"},
       TXCase::MiddleClick},
      {"hung-data",
       "an owner that lists its targets, then hangs",
       {"--answer", "targets", "--repeat", "7", "16"},
       TXCase::CtrlV},
      {"incr-200ms",
       "INCR, 64 KiB in 4 KiB chunks, 200 ms a chunk",
       {"--incr", "4096", "200", "--repeat", "7", "65536"},
       TXCase::CtrlV},
      {"incr-1s",
       "INCR, 64 KiB in 4 KiB chunks, 1 s a chunk",
       {"--incr", "4096", "1000", "--repeat", "7", "65536"},
       TXCase::CtrlV},
      {"drop-hung",
       "a drag source that never sends its data",
       {"--answer", "none", "--targets", "UTF8_STRING,text/plain;charset=utf-8", "--repeat", "7",
        "16"},
       TXCase::Drop},
  };
  return cases;
}

// The owner program's report lines, read as they come while the event loop runs.
class TOwnerProcess {
 public:
  explicit TOwnerProcess(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    });
    process_.start(QStringLiteral(GLOKSON_X_OWNER), arguments);
  }
  ~TOwnerProcess() {
    process_.kill();
    process_.waitForFinished(2000);
  }
  TOwnerProcess(const TOwnerProcess&) = delete;
  TOwnerProcess& operator=(const TOwnerProcess&) = delete;

  const QStringList& Lines() const { return lines_; }
  // Whether the owner said a line beginning with start.
  bool Said(const QString& start) const {
    for (const QString& line : lines_)
      if (line.startsWith(start)) return true;
    return false;
  }
  int Requests(bool targets) const {
    int count = 0;
    for (const QString& line : lines_)
      if (line.startsWith(QLatin1String("request ")) &&
          (line == QLatin1String("request TARGETS")) == targets)
        ++count;
    return count;
  }
  // Runs the event loop until the owner says a line beginning with line, for up to ms milliseconds.
  bool WaitFor(const QString& line, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!Said(line) && timer.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      process_.waitForReadyRead(5);
    }
    return Said(line);
  }

 private:
  QProcess process_;
  QStringList lines_;
};

// The longest time the event loop went without running a 5 ms timer: how long the window froze.
class TStallMeter {
 public:
  TStallMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
    clock_.start();
  }
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    if (now - last_ > longest_) longest_ = now - last_;
    last_ = now;
  }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, longest_ = 0;
};

void RunFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Prints: the longest freeze (ms), the owner's TARGETS requests and its other conversion
// requests, what input 1 holds (characters), and whether the box refused it.
int XProbe(int argc, char** argv, const std::string& name) {
  const TXCase* found = nullptr;
  for (const TXCase& c : XCases())
    if (name == c.name) found = &c;
  if (found == nullptr) return 2;
  platform::TApplication application(argc, argv);
  StartWindows(application);
  if (!QTest::qWaitForWindowExposed(Form1)) return 1;
  auto* edit = Form1Control<QLineEdit>("Edit1");
  QTest::mouseClick(edit, Qt::LeftButton);
  QSignalSpy refused(edit->findChild<platform::TEditLengthGuard*>(),
                     &platform::TEditLengthGuard::refused);
  QStringList arguments;
  for (const char* option : found->owner) arguments << QString::fromUtf8(option);
  const QPoint at = edit->rect().center();
  if (found->way == TXCase::Drop) {
    const QPoint root = edit->mapToGlobal(at);
    arguments << QStringLiteral("--drop") << QString::number(Form1->winId())
              << QString::number(root.x()) << QString::number(root.y());
  }
  QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
  TStallMeter meter;
  TOwnerProcess owner(arguments);
  if (found->way == TXCase::Drop) {
    // The drop and its data request come through the event loop; Qt reports back when done.
    owner.WaitFor(QStringLiteral("finished "), 60000);
  } else {
    if (!owner.WaitFor(QStringLiteral("ready"), 10000)) return 1;
    // Qt drops what it knew of the old owner only when it hears of the new one.
    QElapsedTimer wait;
    wait.start();
    while (changed.count() == 0 && wait.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    RunFor(100);
    // The paste runs outside the event loop; the meter sees the gap at its next tick.
    meter.Tick();
    if (found->way == TXCase::CtrlV)
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else
      QTest::mouseClick(edit, Qt::MiddleButton, {}, at);
  }
  RunFor(300);
  std::printf("%.0f %d %d %lld %d\n", meter.LongestMs(), owner.Requests(true),
              owner.Requests(false), static_cast<long long>(edit->text().size()),
              static_cast<int>(refused.count()));
  application.DestroyForms();
  return 0;
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pclose(pipe) != 0) out = "failed";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The table's exit status: a failed row fails the run, after every row has been tried.
int Failures(int failed) {
  if (failed == 0) return 0;
  std::fprintf(stderr, "%d row%s failed\n", failed, failed == 1 ? "" : "s");
  return 1;
}

std::string SizeName(qsizetype size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + " MiB"
                           : std::to_string(size >> 10) + " KiB";
}

// Returns whether the row has its figures.
bool PasteRow(const std::string& self, const std::string& box, const std::string& kind,
              qsizetype size, bool guarded) {
  const std::string figures = Run(self + " --paste " + box + " " + kind + " " +
                                  std::to_string(size) + (guarded ? "" : " --unguarded"));
  double paste = 0, focus = 0, press = 0, peak = 0;
  long long held = 0;
  if (std::sscanf(figures.c_str(), "%lf %lf %lf %lf %lld", &paste, &focus, &press, &peak, &held) !=
      5) {
    std::printf("%-7s %-7s %8s %-9s failed\n", box.c_str(), kind.c_str(), SizeName(size).c_str(),
                guarded ? "bounded" : "Qt alone");
    return false;
  }
  std::printf("%-7s %-7s %8s %-9s %9.0f %9.0f %9.0f %9.0f %10lld\n", box.c_str(), kind.c_str(),
              SizeName(size).c_str(), guarded ? "bounded" : "Qt alone", paste, focus, press, peak,
              held);
  std::fflush(stdout);
  return true;
}

// The X11 table: another program's clipboard, selection or drag, each case in a fresh process.
int XTable(const std::string& self) {
  std::printf("on X11 (%s); freeze = the longest time the event loop did not run\n\n",
              qgetenv("DISPLAY").constData());
  std::printf("%-46s %9s %8s %9s %10s %8s\n", "case", "freeze ms", "TARGETS", "data req",
              "box holds", "refused");
  int failed = 0;
  for (const TXCase& c : XCases()) {
    const std::string figures = Run(self + " --x11-case " + c.name);
    double freeze = 0;
    int targets = 0, data = 0, refused = 0;
    long long held = 0;
    if (std::sscanf(figures.c_str(), "%lf %d %d %lld %d", &freeze, &targets, &data, &held,
                    &refused) == 5) {
      std::printf("%-46s %9.0f %8d %9d %10lld %8d\n", c.what, freeze, targets, data, held, refused);
    } else {
      std::printf("%-46s failed\n", c.what);
      ++failed;
    }
    std::fflush(stdout);
  }
  return Failures(failed);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "ru_RU.UTF-8");
  if (argc >= 5 && std::strcmp(argv[1], "--paste") == 0) {
    int qtArgc = 1;
    return PasteProbe(qtArgc, argv, argv[2], argv[3], std::atoll(argv[4]),
                      !(argc >= 6 && std::strcmp(argv[5], "--unguarded") == 0));
  }
  if (argc >= 2 && std::strcmp(argv[1], "--typing") == 0) {
    int qtArgc = 1;
    return TypingProbe(qtArgc, argv);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--x11-case") == 0) {
    int qtArgc = 1;
    return XProbe(qtArgc, argv, argv[2]);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--x11") == 0) return XTable(argv[0]);
  if (argc >= 4 && std::strcmp(argv[1], "--jpeg") == 0) {
    int qtArgc = 1;
    return JpegProbe(qtArgc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
  }

  const std::string self = argv[0];
  const bool sweep = argc >= 2 && std::strcmp(argv[1], "--sweep") == 0;
  std::printf("%ld cores online; %s platform; times in ms, memory in MiB\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), qgetenv("QT_QPA_PLATFORM").constData());
  std::printf("%-7s %-7s %8s %-9s %9s %9s %9s %9s %10s\n", "box", "text", "size", "box kind",
              "paste", "focus", "press", "peak", "box holds");
  const char* kinds[] = {"digits", "spaces", "random"};
  int failed = 0;
  if (sweep) {
    // Where Qt's box alone stops answering within a second: what the limit is chosen from.
    for (const qsizetype size : {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20})
      for (const char* kind : kinds) failed += PasteRow(self, "input", kind, size, false) ? 0 : 1;
    return Failures(failed);
  }
  for (const qsizetype size :
       {qsizetype{64 << 10}, platform::MaxEditLength, qsizetype{16 << 20}, qsizetype{64 << 20}})
    for (const char* kind : kinds) failed += PasteRow(self, "input", kind, size, true) ? 0 : 1;
  failed += PasteRow(self, "output", "digits", 64 << 20, true) ? 0 : 1;
  failed += PasteRow(self, "output", "random", 64 << 20, true) ? 0 : 1;

  std::printf("\ntyping, 100,000 presses (\"42\" and the clearing button): ");
  double before = 0, after = 0, perPress = 0;
  if (std::sscanf(Run(self + " --typing").c_str(), "%lf %lf %lf", &before, &after, &perPress) ==
      3) {
    std::printf("resident %.1f -> %.1f MiB, %.1f bytes per press\n", before / 1024, after / 1024,
                perPress);
  } else {
    std::printf("failed\n");
    ++failed;
  }

  std::printf("\nbanner with a forged progressive header   decode ms   extra peak MiB   picture\n");
  for (const auto& [width, height] : {std::pair{16000, 16000}, std::pair{65500, 65500}}) {
    double ms = 0, extra = 0;
    int decoded = 0;
    const std::string figures =
        Run(self + " --jpeg " + std::to_string(width) + " " + std::to_string(height));
    if (std::sscanf(figures.c_str(), "%lf %lf %d", &ms, &extra, &decoded) == 3) {
      std::printf("%5d x %-5d %30.3f %16.1f   %s\n", width, height, ms, extra,
                  decoded ? "decoded" : "empty");
    } else {
      std::printf("%5d x %-5d failed\n", width, height);
      ++failed;
    }
  }
  return Failures(failed);
}
