// Hostile-input figures: paste latency and peak memory in the real windows, typing over a long
// session, and the banner decoder given forged headers; each case in a fresh process.
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <sys/resource.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "platform/application.h"
#include "platform/edit_boxes.h"
#include "platform/jpeg.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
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
  application.CreateForm(Form1);
  application.CreateForm(AboutBox);
  application.CreateForm(Form3);
  Form1->show();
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

// The banner with its frame header claiming another size.
int JpegProbe(int width, int height) {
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

std::string SizeName(qsizetype size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + " MiB"
                           : std::to_string(size >> 10) + " KiB";
}

void PasteRow(const std::string& self, const std::string& box, const std::string& kind,
              qsizetype size, bool guarded) {
  const std::string figures = Run(self + " --paste " + box + " " + kind + " " +
                                  std::to_string(size) + (guarded ? "" : " --unguarded"));
  double paste = 0, focus = 0, press = 0, peak = 0;
  long long held = 0;
  if (std::sscanf(figures.c_str(), "%lf %lf %lf %lf %lld", &paste, &focus, &press, &peak, &held) !=
      5) {
    std::printf("%-7s %-7s %8s %-9s failed\n", box.c_str(), kind.c_str(), SizeName(size).c_str(),
                guarded ? "bounded" : "Qt alone");
    return;
  }
  std::printf("%-7s %-7s %8s %-9s %9.0f %9.0f %9.0f %9.0f %10lld\n", box.c_str(), kind.c_str(),
              SizeName(size).c_str(), guarded ? "bounded" : "Qt alone", paste, focus, press, peak,
              held);
  std::fflush(stdout);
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
  if (argc >= 4 && std::strcmp(argv[1], "--jpeg") == 0)
    return JpegProbe(std::atoi(argv[2]), std::atoi(argv[3]));

  const std::string self = argv[0];
  const bool sweep = argc >= 2 && std::strcmp(argv[1], "--sweep") == 0;
  std::printf("%ld cores online; %s platform; times in ms, memory in MiB\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), qgetenv("QT_QPA_PLATFORM").constData());
  std::printf("%-7s %-7s %8s %-9s %9s %9s %9s %9s %10s\n", "box", "text", "size", "box kind",
              "paste", "focus", "press", "peak", "box holds");
  const char* kinds[] = {"digits", "spaces", "random"};
  if (sweep) {
    // Where Qt's box alone stops answering within a second: what the limit is chosen from.
    for (const qsizetype size : {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20})
      for (const char* kind : kinds) PasteRow(self, "input", kind, size, false);
    return 0;
  }
  for (const qsizetype size :
       {qsizetype{64 << 10}, platform::MaxEditLength, qsizetype{16 << 20}, qsizetype{64 << 20}})
    for (const char* kind : kinds) PasteRow(self, "input", kind, size, true);
  PasteRow(self, "output", "digits", 64 << 20, true);
  PasteRow(self, "output", "random", 64 << 20, true);

  std::printf("\ntyping, 100,000 presses (\"42\" and the clearing button): ");
  double before = 0, after = 0, perPress = 0;
  if (std::sscanf(Run(self + " --typing").c_str(), "%lf %lf %lf", &before, &after, &perPress) == 3)
    std::printf("resident %.1f -> %.1f MiB, %.1f bytes per press\n", before / 1024, after / 1024,
                perPress);
  else
    std::printf("failed\n");

  std::printf("\nbanner with a forged progressive header   decode ms   extra peak MiB   picture\n");
  for (const auto& [width, height] : {std::pair{16000, 16000}, std::pair{65500, 65500}}) {
    double ms = 0, extra = 0;
    int decoded = 0;
    const std::string figures =
        Run(self + " --jpeg " + std::to_string(width) + " " + std::to_string(height));
    if (std::sscanf(figures.c_str(), "%lf %lf %d", &ms, &extra, &decoded) == 3)
      std::printf("%5d x %-5d %30.3f %16.1f   %s\n", width, height, ms, extra,
                  decoded ? "decoded" : "empty");
    else
      std::printf("%5d x %-5d failed\n", width, height);
  }
  return 0;
}
