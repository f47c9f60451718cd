// Another program's side of an X transfer, for the paste tests and benchmarks: owns the clipboard,
// the primary selection or a drag onto a window, and answers (or never answers) as told.
//
//   glokson_x_owner [options]
//     --selection CLIPBOARD|PRIMARY   which selection to own (CLIPBOARD)
//     --text-file PATH                the text offered (UTF-8 bytes as they are)
//     --text TEXT                     or TEXT itself
//     --latin1 TEXT                   or TEXT (given in UTF-8) as ISO 8859-1 bytes
//     --repeat CHAR COUNT             or COUNT times CHAR
//     --targets A,B,...               the data targets offered (UTF8_STRING)
//     --more-targets N                and N targets more, with no data behind them
//     --answer all|targets|none       answer every request, only TARGETS, or nothing at all (all)
//     --incr BYTES MS                 send data incrementally, BYTES a chunk, MS before each
//     --stall-after N                 send N chunks of an incremental transfer, then no more
//     --drop WINDOW X Y               drag the text onto WINDOW at root position X,Y and drop it
//
// Prints "ready" once it owns the selection (for a drag: once it has dropped), then one line
// "request TARGET" for every conversion asked of it, "sent TARGET" when a transfer is complete and
// "finished" when the drop target reports back, "lost" if another program takes the selection. It
// runs until killed or its selection is taken.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TOptions {
  std::string selection = "CLIPBOARD";
  std::string text;
  std::vector<std::string> targets{"UTF8_STRING"};
  long moreTargets = 0;
  std::string answer = "all";
  long chunk = 0;  // 0: the whole text at once
  long delayMs = 0;
  long stallAfter = -1;
  bool drop = false;
  Window dropWindow = 0;
  int dropX = 0, dropY = 0;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "glokson_x_owner: %s\n", why);
  std::exit(2);
}

// UTF-8 to ISO 8859-1, for the characters it has.
std::string Latin1(const std::string& utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
      if (code > 0xFF) Usage("the text has characters ISO 8859-1 does not");
      bytes += static_cast<char>(code);
    } else {
      Usage("the text has characters ISO 8859-1 does not");
    }
  }
  return bytes;
}

TOptions Parse(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("a value is missing after " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--selection") {
      options.selection = next();
    } else if (arg == "--text-file") {
      std::ifstream file(next(), std::ios::binary);
      if (!file) Usage("the text file cannot be read");
      options.text.assign(std::istreambuf_iterator<char>(file), {});
    } else if (arg == "--text") {
      options.text = next();
    } else if (arg == "--latin1") {
      options.text = Latin1(next());
    } else if (arg == "--repeat") {
      const std::string what = next();
      options.text.assign(std::stoul(next()), what.empty() ? '0' : what[0]);
    } else if (arg == "--targets") {
      options.targets.clear();
      std::stringstream list(next());
      for (std::string target; std::getline(list, target, ',');) options.targets.push_back(target);
    } else if (arg == "--more-targets") {
      options.moreTargets = std::stol(next());
    } else if (arg == "--answer") {
      options.answer = next();
    } else if (arg == "--incr") {
      options.chunk = std::stol(next());
      options.delayMs = std::stol(next());
    } else if (arg == "--stall-after") {
      options.stallAfter = std::stol(next());
    } else if (arg == "--drop") {
      options.drop = true;
      options.dropWindow = static_cast<Window>(std::stoul(next(), nullptr, 0));
      options.dropX = std::stoi(next());
      options.dropY = std::stoi(next());
    } else {
      Usage(("unknown option " + arg).c_str());
    }
  }
  return options;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class TOwner {
 public:
  TOwner(Display* display, TOptions options) : display_(display), options_(std::move(options)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    targets_ = Atom_("TARGETS");
    incr_ = Atom_("INCR");
    selection_ = Atom_(options_.drop ? "XdndSelection" : options_.selection.c_str());
    for (const std::string& target : options_.targets) offered_.push_back(Atom_(target.c_str()));
    // Interned in one request: one round trip each would make a long list slow to offer.
    std::vector<std::string> names;
    for (long i = 0; i < options_.moreTargets; ++i)
      names.push_back("application/x-glokson-other-" + std::to_string(i));
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    std::vector<Atom> more(pointers.size());
    if (!pointers.empty()) {
      XInternAtoms(display_, pointers.data(), static_cast<int>(pointers.size()), False,
                   more.data());
    }
    extra_ = std::move(more);
  }

  bool Own() {
    time_ = ServerTime();
    XSetSelectionOwner(display_, selection_, window_, time_);
    return XGetSelectionOwner(display_, selection_) == window_;
  }

  // The drag source's half of XDND, up to the drop; the data is asked for afterwards.
  bool Drop() {
    const Atom types[3] = {offered_.empty() ? None : offered_[0],
                           offered_.size() > 1 ? offered_[1] : None,
                           offered_.size() > 2 ? offered_[2] : None};
    SendDnd("XdndEnter", {static_cast<long>(window_), 5L << 24, static_cast<long>(types[0]),
                          static_cast<long>(types[1]), static_cast<long>(types[2])});
    SendDnd("XdndPosition", {static_cast<long>(window_), 0,
                             (long{options_.dropX} << 16) | (options_.dropY & 0xFFFF),
                             static_cast<long>(time_), static_cast<long>(Atom_("XdndActionCopy"))});
    // The target says whether it takes the drop here before it may be dropped on.
    XEvent event;
    if (!NextEvent(event, 10000)) return false;
    while (event.type != ClientMessage || event.xclient.message_type != Atom_("XdndStatus")) {
      Handle(event);
      if (!NextEvent(event, 10000)) return false;
    }
    Say((event.xclient.data.l[1] & 1) != 0 ? "status accepted" : "status refused");
    SendDnd("XdndDrop", {static_cast<long>(window_), 0, static_cast<long>(time_), 0, 0});
    return true;
  }

  void Run() {
    for (;;) {
      XEvent event;
      if (!NextEvent(event, -1)) return;
      if (!Handle(event)) return;
    }
  }

 private:
  Atom Atom_(const char* name) const { return XInternAtom(display_, name, False); }

  // A timestamp from the server, as ICCCM wants for taking a selection.
  Time ServerTime() {
    const Atom stamp = Atom_("GLOKSON_OWNER_TIME");
    XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    for (;;) {
      XEvent event;
      XWindowEvent(display_, window_, PropertyChangeMask, &event);
      if (event.xproperty.atom == stamp) return event.xproperty.time;
    }
  }

  void SendDnd(const char* message, const std::vector<long>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = options_.dropWindow;
    event.xclient.message_type = Atom_(message);
    event.xclient.format = 32;
    for (size_t i = 0; i < 5 && i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display_, options_.dropWindow, False, NoEventMask, &event);
    XFlush(display_);
  }

  // Waits up to ms milliseconds (forever when negative) for the next event.
  bool NextEvent(XEvent& event, int ms) {
    while (XPending(display_) == 0) {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      const int ready = poll(&fd, 1, ms);
      if (ready <= 0) return false;
      if ((fd.revents & (POLLHUP | POLLERR)) != 0) return false;
      if (XEventsQueued(display_, QueuedAfterReading) == 0) continue;
    }
    XNextEvent(display_, &event);
    return true;
  }

  void Notify(const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  void Answer(const XSelectionRequestEvent& request) {
    char* name = XGetAtomName(display_, request.target);
    const std::string target = name != nullptr ? name : "?";
    XFree(name);
    Say("request " + target);
    if (options_.answer == "none") return;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets_) {
      std::vector<Atom> list{targets_};
      list.insert(list.end(), offered_.begin(), offered_.end());
      list.insert(list.end(), extra_.begin(), extra_.end());
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()),
                      static_cast<int>(list.size()));
      Notify(request, property);
      return;
    }
    bool known = false;
    for (Atom a : offered_) known = known || a == request.target;
    if (!known || options_.answer != "all") {
      if (!known) Notify(request, None);
      return;
    }
    if (options_.chunk <= 0) {
      XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(options_.text.data()),
                      static_cast<int>(options_.text.size()));
      Notify(request, property);
      Say("sent " + target);
      return;
    }
    // Incremental: the size first; each chunk once the requestor has deleted the last one.
    const long size = static_cast<long>(options_.text.size());
    XSelectInput(display_, request.requestor, PropertyChangeMask);
    XChangeProperty(display_, request.requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfer_ = {request.requestor, property, request.target, 0, 0, target, true};
    Notify(request, property);
  }

  void NextChunk() {
    if (options_.stallAfter >= 0 && transfer_.chunks >= options_.stallAfter) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    const size_t left = options_.text.size() - transfer_.offset;
    const size_t length = std::min(left, static_cast<size_t>(options_.chunk));
    XChangeProperty(display_, transfer_.requestor, transfer_.property, transfer_.target, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options_.text.data() + transfer_.offset),
                    static_cast<int>(length));
    XFlush(display_);
    transfer_.offset += length;
    ++transfer_.chunks;
    if (length == 0) {
      transfer_.active = false;
      XSelectInput(display_, transfer_.requestor, NoEventMask);
      Say("sent " + transfer_.name);
    }
  }

  bool Handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        Answer(event.xselectionrequest);
        return true;
      case SelectionClear:
        Say("lost");
        return options_.drop;  // a drag source keeps answering after the drop
      case PropertyNotify:
        if (transfer_.active && event.xproperty.window == transfer_.requestor &&
            event.xproperty.atom == transfer_.property && event.xproperty.state == PropertyDelete)
          NextChunk();
        return true;
      case ClientMessage:
        if (event.xclient.message_type == Atom_("XdndFinished"))
          Say((event.xclient.data.l[1] & 1) != 0 ? "finished accepted" : "finished refused");
        return true;
      default:
        return true;
    }
  }

  struct TTransfer {
    Window requestor = 0;
    Atom property = None;
    Atom target = None;
    size_t offset = 0;
    long chunks = 0;
    std::string name;
    bool active = false;
  };

  Display* display_;
  TOptions options_;
  Window window_ = 0;
  Atom targets_ = None, incr_ = None, selection_ = None;
  std::vector<Atom> extra_;
  std::vector<Atom> offered_;
  Time time_ = CurrentTime;
  TTransfer transfer_;
};

}  // namespace

int main(int argc, char** argv) {
  TOptions options = Parse(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  // A requestor that gave up may destroy its window while chunks still go to it.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (display == nullptr) Usage("no X display");
  const bool drop = options.drop;
  TOwner owner(display, std::move(options));
  if (!owner.Own()) Usage("the selection could not be taken");
  if (drop && !owner.Drop()) Usage("the drop target did not answer");
  Say("ready");
  owner.Run();
  XCloseDisplay(display);
  return 0;
}
