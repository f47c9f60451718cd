// Startup benchmark: time from process start to first paint and peak memory, real program beside a
// minimal one.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The probe stamps its paint with the same monotonic clock, which processes on one machine share,
// so the two readings can be subtracted.
long long MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Sample {
  double milliseconds;
  long peakKiB;
};

// Runs one probe; the clock starts just before the process is spawned.
bool RunOnce(const char* path, Sample& sample) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The probe's standard output becomes the pipe's writing end; the reading end is closed in the
  // child because only this process reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid = 0;
  const long long start = MonotonicNanoseconds();
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Must come before the reading loop: while this process held a writing end, read would not
  // report end of file and the loop would hang.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[256];
  // Reads to the end before waiting, so a probe that prints more than the pipe holds cannot block
  // while this process waits for its exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  // Gives the usage of this one child; a total over children would carry the largest peak from run
  // to run.
  wait4(pid, &status, 0, &usage);
  long long painted = 0;
  const auto at = text.find("first_paint_ns ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return false;
  painted = std::atoll(text.c_str() + at + std::strlen("first_paint_ns "));
  // Both times are in nanoseconds: a start at 5,000,000,000 and a paint at 5,120,000,000 give 120
  // ms.
  sample = {static_cast<double>(painted - start) / 1e6, usage.ru_maxrss};
  return true;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; for an even count
// the upper middle value is taken, index 5 of 10.
template <class T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  // Two probes are the minimum because the second one is the base of the ratios.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REAL_PROBE MINIMAL_PROBE [OTHER_PROBE...]\n", argv[0]);
    return 2;
  }
  const char* runsText = std::getenv("GLOKSON_STARTUP_RUNS");
  // A text that is not a number reads as 0 and is raised to 1, which keeps the lists from being
  // empty when Median is called.
  const int runs = runsText != nullptr ? std::max(1, std::atoi(runsText)) : 21;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    // Set in this process's environment, which RunOnce hands to each probe.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const int probes = argc - 1;
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(probes));
  std::vector<std::vector<long>> kib(static_cast<std::size_t>(probes));
  // Interleaved runs share whatever the machine is doing at the time.
  for (int i = 0; i < runs + 1; ++i) {
    for (int p = 0; p < probes; ++p) {
      Sample sample{};
      if (!RunOnce(argv[p + 1], sample)) {
        std::fprintf(stderr, "%s failed to start or to paint\n", argv[p + 1]);
        return 1;
      }
      // Round 0 is the extra one in runs + 1: 21 runs start each probe 22 times.
      if (i == 0) continue;  // warms the file cache
      ms[static_cast<std::size_t>(p)].push_back(sample.milliseconds);
      kib[static_cast<std::size_t>(p)].push_back(sample.peakKiB);
    }
  }
  std::printf("platform: %s, %d runs each, medians; ratios against the second probe\n",
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default", runs);
  std::printf("%-32s %12s %14s %8s %8s\n", "probe", "first paint", "peak memory", "time", "memory");
  // The second probe's own row therefore shows 1.00x in both columns.
  const double baseMs = Median(ms[1]);
  const double baseKiB = static_cast<double>(Median(kib[1]));
  for (int p = 0; p < probes; ++p) {
    const std::string name =
        std::strrchr(argv[p + 1], '/') ? std::strrchr(argv[p + 1], '/') + 1 : argv[p + 1];
    const double t = Median(ms[static_cast<std::size_t>(p)]);
    const long m = Median(kib[static_cast<std::size_t>(p)]);
    std::printf("%-32s %9.1f ms %10ld KiB %7.2fx %7.2fx\n", name.c_str(), t, m, t / baseMs,
                static_cast<double>(m) / baseKiB);
  }
  return 0;
}
