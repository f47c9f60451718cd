// Start-up timer: launches a program and a bare one in alternating rounds and prints how long each
// takes until its window is mapped and until its event loop answers _NET_WM_PING, and peak memory.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Measures start-up from outside the launched programs, as an X client that watches the root
// window. main turns the command line into two Program records, opens one X connection for the
// whole run and calls RunOnce for each launch. RunOnce spawns the program, waits for its window to
// be mapped, pings it, waits for the echo, closes it and fills a Sample. main adds the samples of
// the counted rounds to the Program and prints medians, quartiles and ratios. Launches share the
// connection and its event queue, so they run strictly one after another, and one failed launch
// ends the run.
extern char** environ;

namespace {

// The monotonic clock does not jump when the wall clock is set. Its origin is arbitrary, so only
// differences between two calls mean anything.
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One side of the comparison. The vectors grow together, one entry per counted round, so an index
// means the same round in each.
struct Program {
  std::string label;
  std::vector<std::string> command;
  // Empty: the window is the one whose _NET_WM_PID is the launched process. Otherwise its
  // WM_CLASS instance or class must be this (Wine's windows: the executable's file name).
  std::string windowClass;
  std::vector<double> mapMs, pingMs;
  std::vector<long> peakKiB;
  std::vector<double> cpuMs;
};

// Figures of one launch, valid only after RunOnce returned true. Times count from just before the
// spawn; the peak is in KiB, as Linux gives ru_maxrss.
struct Sample {
  double mapMs = 0, pingMs = 0;
  long peakKiB = 0;
  double cpuMs = 0;
};

// Owns the connection and the atoms, which are looked up once. Open must succeed before the other
// methods are used. Pass it by reference: the destructor disconnects, so a copy would disconnect
// twice.
class X {
 public:
  bool Open() {
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; the
    // destructor still releases that object.
    if (xcb_connection_has_error(connection_) != 0) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = Atom("WM_PROTOCOLS");
    ping_ = Atom("_NET_WM_PING");
    delete_ = Atom("WM_DELETE_WINDOW");
    pid_ = Atom("_NET_WM_PID");
    // New top-level windows, and the ping answers, which go to the root window: Qt sends them
    // for structure notices, Wine for substructure ones.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // xcb only buffers requests. Unflushed, the event mask could reach the server after the first
    // program had created its window, and that notice would be lost.
    xcb_flush(connection_);
    return true;
  }
  ~X() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0, delete_ = 0, pid_ = 0;

  // Waits for the server's reply, creating the atom if nobody has used the name yet. Gives 0 when
  // there is no reply.
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
  }

  // Reads at most 256 four-byte units, 1024 bytes. A missing property, one of another type and a
  // failed request all give an empty string. The bytes may include zeros.
  std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 256), nullptr);
    std::string value;
    if (reply != nullptr && reply->type != XCB_NONE) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
  }

  bool Belongs(xcb_window_t window, pid_t pid, const std::string& windowClass) {
    if (windowClass.empty()) {
      const std::string value = Property(window, pid_, XCB_ATOM_CARDINAL);
      uint32_t owner = 0;
      // One CARDINAL is four bytes, so a window without the property, which reads as empty, is
      // turned down here. memcpy then avoids reading the string's bytes through a misaligned
      // pointer.
      if (value.size() != sizeof owner) return false;
      std::memcpy(&owner, value.data(), sizeof owner);
      return static_cast<pid_t>(owner) == pid;
    }
    // Instance and class, each ended by a zero byte.
    const std::string value = Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // For "app\0App\0" the first zero is at 3: the instance is "app", the rest is "App\0", and
    // dropping its last zero leaves "App".
    const std::size_t end = value.find('\0');
    if (end == std::string::npos) return false;
    const std::string instance = value.substr(0, end);
    std::string klass = value.substr(end + 1);
    if (!klass.empty() && klass.back() == '\0') klass.pop_back();
    // Compares without regard to case by lowering both sides. The unsigned char parameter matters:
    // tolower is undefined for negative values, which bytes above 127 can be as plain char.
    auto same = [&windowClass](std::string text) {
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::string wanted = windowClass;
      std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return text == wanted;
    };
    return same(instance) || same(klass);
  }

  // A client echoes a ping to the root window with its data unchanged, so the stamp and the window
  // number placed here are what RunOnce recognises the answer by. With an empty event mask the
  // message goes to the client that created the window. The flush is needed because the caller may
  // go to sleep in poll next.
  void SendProtocol(xcb_window_t window, xcb_atom_t protocol, uint32_t stamp) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols_;
    event.data.data32[0] = protocol;
    event.data.data32[1] = stamp;
    event.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }
};

// The program's environment: the timer's, with the round's number in STARTUP_TIMER_ROUND, so that
// a wrapper can name its output after the round (valgrind's %q{STARTUP_TIMER_ROUND}).
std::vector<std::string> RoundEnvironment(int round) {
  constexpr char Name[] = "STARTUP_TIMER_ROUND=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited entry of the same name is left out, so the child finds just one value. The
    // length compared includes the "=", so longer names with this beginning are kept.
    if (std::strncmp(*entry, Name, sizeof Name - 1) != 0) environment.emplace_back(*entry);
  }
  environment.push_back(Name + std::to_string(round));
  return environment;
}

// Runs the --at-ping command through the shell with the process id as $1, and waits for it: the
// program is left alone meanwhile, so whatever the command reads of it is its state at the ping.
void RunAtPing(const std::string& command, pid_t pid, std::string& error) {
  std::string shell = "/bin/sh", flag = "-c", text = command, name = "sh", id = std::to_string(pid);
  // After "sh -c text" the next word becomes $0, so "sh" fills that place and the process id lands
  // in $1. The command gets the timer's own environment, without the round's number.
  char* argv[] = {shell.data(), flag.data(), text.data(), name.data(), id.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns the error number instead of setting errno.
  if (const int spawned = posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ);
      spawned != 0) {
    error = std::string("could not start the command at the ping: ") + std::strerror(spawned);
    return;
  }
  int status = 0;
  // A signal may interrupt the wait; only then is it tried again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The number reported is the raw wait status: an exit code of 3 shows as 768.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    error = "the command at the ping ended with status " + std::to_string(status);
}

// Launches one program and follows it until its window answers the ping, then closes it through
// WM_DELETE_WINDOW as a close box does and reads its peak memory.
bool RunOnce(X& x, Program& program, uint32_t stamp, double timeoutMs, const std::string& log,
             int round, const std::string& atPing, Sample& sample, std::string& error) {
  // argv and envp hold pointers into program.command and environment, so those strings must stay
  // unchanged until the spawn has returned.
  std::vector<char*> argv;
  for (auto& word : program.command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = RoundEnvironment(round);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* out = log.empty() ? "/dev/null" : log.c_str();
  // The order counts: stdout is opened first, then stderr is made a copy of it, so both write to
  // one file at one shared position.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // Events left from the previous round (its windows' destruction) must not count for this one.
  while (auto* stale = xcb_poll_for_event(x.connection_)) std::free(stale);
  // Taken right before the spawn, so the search along PATH and the loading of the program are part
  // of each figure.
  const double start = NowMs();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "could not start " + program.command[0] + ": " + std::strerror(spawned);
    return false;
  }
  // Top-level windows created during this launch. The root also reports maps of older windows, and
  // this set keeps those out.
  std::set<xcb_window_t> watched;
  xcb_window_t window = 0;
  std::optional<double> mapped, answered;
  int status = 0;
  rusage usage{};
  bool ended = false;
  // The first window that belongs to the program is taken, and later ones are ignored. The ping
  // leaves at once, so the ping time contains the map time.
  auto checkMapped = [&](xcb_window_t candidate, double at) {
    if (window == 0 && x.Belongs(candidate, pid, program.windowClass)) {
      window = candidate;
      mapped = at - start;
      x.SendProtocol(window, x.ping_, stamp);
    }
  };
  const double deadline = start + timeoutMs;
  const int fd = xcb_get_file_descriptor(x.connection_);
  // The loop ends with an answer or with error set, never with neither; the code after it relies
  // on that.
  while (!answered && !ended) {
    if (xcb_connection_has_error(x.connection_) != 0) {
      error = "lost the X connection";
      break;
    }
    // The queue is emptied before sleeping, because xcb may have read events from the socket while
    // waiting for a reply, and poll would not see those.
    while (auto* event = xcb_poll_for_event(x.connection_)) {
      // Read before any request to the server, so the round trips in Belongs do not add to the map
      // time.
      const double at = NowMs();
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owner(event, &std::free);
      // The top bit marks events sent by another client, as ping answers are: 161 masked with 0x7f
      // gives 33, XCB_CLIENT_MESSAGE.
      switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
          auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
          if (created->parent != x.root_ || created->override_redirect != 0) break;
          // The window's own map notice comes wherever the window manager puts it.
          const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          // Selecting first and asking for the state afterwards leaves no gap: an earlier map
          // shows in the attributes, a later one brings a notice. A map seen both ways is counted
          // once, since checkMapped stops after the first match.
          xcb_change_window_attributes(x.connection_, created->window, XCB_CW_EVENT_MASK, &mask);
          watched.insert(created->window);
          // Mapped before the selection took effect: counted from now, a little late.
          auto* attributes = xcb_get_window_attributes_reply(
              x.connection_, xcb_get_window_attributes(x.connection_, created->window), nullptr);
          // There is no reply if the window has already been destroyed.
          if (attributes != nullptr && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            checkMapped(created->window, NowMs());
          }
          std::free(attributes);
          break;
        }
        case XCB_MAP_NOTIFY: {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (map->override_redirect == 0 && watched.count(map->window) != 0) {
            checkMapped(map->window, at);
          }
          break;
        }
        case XCB_CLIENT_MESSAGE: {
          auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
          // The stamp is new for each launch, so a late answer to an earlier ping does not match.
          if (window != 0 && message->type == x.protocols_ && message->data.data32[0] == x.ping_ &&
              message->data.data32[1] == stamp && message->data.data32[2] == window) {
            answered = at - start;
          }
          break;
        }
        default:
          break;
      }
    }
    if (answered) break;
    // A child reaped here must not be waited for or killed again, since its id may be reused;
    // ended skips the closing block for that reason.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Reaped here without its usage: the run has failed anyway.
      ended = true;
      error = program.label + " ended before its window answered";
      break;
    }
    const double left = deadline - NowMs();
    if (left <= 0) {
      error = program.label + (window == 0 ? " showed no window" : " did not answer the ping") +
              " within the time allowed";
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    // The child's exit does not wake poll, so the sleep is kept short and waitpid runs again after
    // it. With 500 ms left it sleeps up to 21 ms; with 0.4 ms left, 1 ms rather than 0, which
    // would spin.
    poll(&wait, 1, static_cast<int>(std::min(left, 20.0)) + 1);
  }
  if (answered && !atPing.empty()) RunAtPing(atPing, pid, error);
  if (!ended) {
    // A failed --at-ping command leaves error set, so the program is then killed rather than
    // closed.
    const bool closing = answered && error.empty();
    if (closing) x.SendProtocol(window, x.delete_, 0);
    // Closing must end it; otherwise, and after any failure, it is killed.
    const double closeBy = NowMs() + (closing ? timeoutMs : 0);
    pid_t reaped = 0;
    // wait4 is used because it also hands over the child's resource usage. Without closing,
    // closeBy has already come, so one try is made before the kill.
    while ((reaped = wait4(pid, &status, WNOHANG, &usage)) == 0 && NowMs() < closeBy) {
      usleep(2000);
    }
    if (reaped == 0) {
      if (closing) error = program.label + " did not end when its window was closed";
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
    }
  }
  if (!error.empty()) return false;
  // A program that crashes or returns non-zero on closing fails the launch, even though both times
  // were taken.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = program.label + " ended with status " + std::to_string(status) + " after closing";
    return false;
  }
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  // Both optionals hold values here: without an error the loop ended on an answer, which is
  // accepted only once window, and with it mapped, is set.
  sample = {*mapped, *answered, usage.ru_maxrss, ms(usage.ru_utime) + ms(usage.ru_stime)};
  return true;
}

// Sorts its own copy, so the caller's round order stays. The vector must not be empty. For an even
// count it averages the middle two: 1, 3, 5, 9 gives 4.
template <class T>
double Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? static_cast<double>(v[n / 2])
                    : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2;
}

// Picks the nearest actual sample, without interpolating. With 21 values and q = 0.25, 0.25 * 20 +
// 0.5 = 5.5 is cut to index 5, the sixth smallest. The vector must not be empty.
template <class T>
T Quantile(std::vector<T> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Returns 2 for main to pass on, which sets a wrong command line apart from a failed run, status
// 1.
int Usage(const char* self) {
  std::fprintf(
      stderr,
      "usage: %s [--rounds N] [--timeout SECONDS] [--samples FILE] [--logs DIR]\n"
      "          [--at-ping SHELL-COMMAND]\n"
      "          [--class WM_CLASS] [--name LABEL] PROGRAM [ARGS...]\n"
      "          --against [--class WM_CLASS] [--name LABEL] BARE [ARGS...]\n"
      "Each round launches both (in turn first), once more at the start to warm the "
      "caches.\nA window is found by _NET_WM_PID unless --class names it (Wine). A wrapper that "
      "keeps\n"
      "the process id (valgrind) may go before a program; --logs keeps each run's output.\n"
      "--at-ping runs the command (the process id in $1) once the ping is answered and before\n"
      "the window is closed; each program sees its round in STARTUP_TIMER_ROUND (0: warming).\n",
      self);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  int rounds = 21;
  double timeoutS = 60;
  const char* samplesPath = nullptr;
  std::string logs, atPing;
  Program programs[2];
  programs[0].label = "program";
  programs[1].label = "bare";
  int i = 1;
  // Each option here takes a value, hence the steps of two. The loop stops at the first word
  // without "--", or at --class or --name, which belong to the first program and are read below.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage(argv[0]);
    if (option == "--rounds") {
      // Text that is no number reads as 0 and becomes 1, so there is at least one counted round
      // and the medians have data.
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--timeout") {
      timeoutS = std::max(1.0, std::atof(argv[i + 1]));
    } else if (option == "--samples") {
      samplesPath = argv[i + 1];
    } else if (option == "--logs") {
      logs = argv[i + 1];
    } else if (option == "--at-ping") {
      atPing = argv[i + 1];
    } else if (option == "--class" || option == "--name") {
      break;
    } else {
      return Usage(argv[0]);
    }
  }
  for (int p = 0; p < 2; ++p) {
    std::string name;
    for (; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--class") == 0) {
        programs[p].windowClass = argv[i + 1];
      } else if (std::strcmp(argv[i], "--name") == 0) {
        name = argv[i + 1];
      } else {
        break;
      }
    }
    // The first command stops at --against; the second takes every remaining word, even another
    // --against.
    for (; i < argc && (p == 1 || std::strcmp(argv[i], "--against") != 0); ++i) {
      programs[p].command.emplace_back(argv[i]);
    }
    if (p == 0) {
      if (i >= argc) return Usage(argv[0]);
      ++i;  // --against
    }
    if (programs[p].command.empty()) return Usage(argv[0]);
    // The last word names the row, so "valgrind ./bare" is labelled "bare". If arguments follow
    // the program, the last of them is used, unless --name is given. A word without a slash is
    // kept whole, as npos + 1 is 0.
    const std::string& path = programs[p].command.back();
    programs[p].label = !name.empty() ? name : path.substr(path.find_last_of("/\\") + 1);
  }
  // Labels also name the log files; if they were equal, the second launch of a round would
  // overwrite the first one's log.
  if (programs[0].label == programs[1].label) {
    programs[0].label += " (1)";
    programs[1].label += " (2)";
  }
  X x;
  if (!x.Open()) {
    std::fprintf(stderr, "no X display (DISPLAY=%s)\n", std::getenv("DISPLAY"));
    return 1;
  }
  FILE* samples = samplesPath != nullptr ? std::fopen(samplesPath, "w") : nullptr;
  if (samples != nullptr)
    std::fprintf(samples, "round\tprogram\tmap_ms\tping_ms\tpeak_kib\tcpu_ms\n");
  uint32_t stamp = 0x5eed0000;
  // Round 0 warms the file cache (and Wine's server) and is not counted. Odd rounds start with
  // the bare program, so that neither always runs just after the other.
  for (int round = 0; round <= rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      // Round 2 runs programs[0] then programs[1]; round 1 runs them the other way about.
      Program& program = programs[round % 2 == 0 ? k : 1 - k];
      Sample sample;
      std::string error;
      const std::string log =
          logs.empty() ? "" : logs + "/" + program.label + "." + std::to_string(round) + ".log";
      if (!RunOnce(x, program, ++stamp, timeoutS * 1e3, log, round, atPing, sample, error)) {
        std::fprintf(stderr, "round %d: %s\n", round, error.c_str());
        return 1;
      }
      // The warming round must still succeed: its failure has already ended the run above.
      if (round == 0) continue;
      program.mapMs.push_back(sample.mapMs);
      program.pingMs.push_back(sample.pingMs);
      program.peakKiB.push_back(sample.peakKiB);
      program.cpuMs.push_back(sample.cpuMs);
      if (samples != nullptr) {
        std::fprintf(samples, "%d\t%s\t%.2f\t%.2f\t%ld\t%.1f\n", round, program.label.c_str(),
                     sample.mapMs, sample.pingMs, sample.peakKiB, sample.cpuMs);
      }
    }
    usleep(50000);
  }
  if (samples != nullptr) std::fclose(samples);

  std::printf("%d alternating rounds; medians (quartiles) from launch\n", rounds);
  std::printf("%-20s %26s %26s %12s %10s\n", "", "to the map", "to the answered ping", "peak RSS",
              "CPU");
  for (const Program& p : programs) {
    std::printf("%-20s %9.1f ms (%6.1f–%6.1f) %9.1f ms (%6.1f–%6.1f) %8.1f MiB %7.1f ms\n",
                p.label.c_str(), Median(p.mapMs), Quantile(p.mapMs, 0.25), Quantile(p.mapMs, 0.75),
                Median(p.pingMs), Quantile(p.pingMs, 0.25), Quantile(p.pingMs, 0.75),
                Median(p.peakKiB) / 1024.0, Median(p.cpuMs));
  }
  const Program& a = programs[0];
  const Program& b = programs[1];
  // Ratios of the medians, not medians of per-round ratios. Medians of 150 ms and 100 ms print as
  // 1.500x, so above 1 the first program takes more.
  std::printf("%-20s %9.3fx %16s %9.3fx %16s %8.3fx %9.3fx\n", "ratio",
              Median(a.mapMs) / Median(b.mapMs), "", Median(a.pingMs) / Median(b.pingMs), "",
              Median(a.peakKiB) / Median(b.peakKiB), Median(a.cpuMs) / Median(b.cpuMs));
  std::printf("(CPU: user and system time of the whole run, closing included)\n");
  return 0;
}
