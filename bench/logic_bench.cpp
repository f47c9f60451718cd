// Benchmarks of the reader, the root writer and the rule, beside the standard library.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "logic/number_texts.h"
#include "logic/processing_rule.h"

namespace {

// The benchmark's own eight texts.
const std::vector<std::string> ShortTexts = {"4",    "42",         "-7",          "999",
                                             "1000", "2147483647", "-2147483648", "93"};

// What pupils and pranksters type: signs, one to eleven characters, the 32-bit extremes.
const std::vector<std::string> MixedTexts = {
    "0",           "7",          "-1",        "+5",         "42",          "-42",
    "100",         "+999",       "-1000",     "65535",      "-32768",      "123456",
    "-1234567",    "99999999",   "+12345678", "2147483647", "-2147483648", "+2147483647",
    "-2147483647", "1000000000", "-99",       "93"};

// Counts one item per text rather than per pass, so the two sets give comparable rates: an
// iteration over ShortTexts adds 8 items, one over MixedTexts adds 22.
void BM_ParseInputNumber(benchmark::State& state, const std::vector<std::string>* texts) {
  for (auto _ : state) {
    for (const std::string& t : *texts) benchmark::DoNotOptimize(logic::ParseInputNumber(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts->size()));
}
BENCHMARK_CAPTURE(BM_ParseInputNumber, Short, &ShortTexts);
BENCHMARK_CAPTURE(BM_ParseInputNumber, Mixed, &MixedTexts);

// from_chars takes no "+"; stepping over it keeps the comparison on the same digits.
void BM_FromChars(benchmark::State& state, const std::vector<std::string>* texts) {
  for (auto _ : state) {
    for (const std::string& t : *texts) {
      const char* first = t.data();
      // An empty text would be harmless here, since a std::string ends in a zero byte. "+999" is
      // read from its first 9.
      if (*first == '+') ++first;
      std::int32_t v = 0;
      benchmark::DoNotOptimize(std::from_chars(first, t.data() + t.size(), v));
      // The value is kept alive as well as the result; otherwise the optimizer could drop the work
      // that produces v.
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts->size()));
}
BENCHMARK_CAPTURE(BM_FromChars, Short, &ShortTexts);
BENCHMARK_CAPTURE(BM_FromChars, Mixed, &MixedTexts);

// Square roots of 0 to 99 for the writer. Ten are whole (0, 1, 4 … 81 give 0 to 9) and the rest
// are irrational, so both short and full-length texts occur. The root is dereferenced unchecked,
// which relies on n not being negative.
std::vector<logic::Extended> Roots() {
  std::vector<logic::Extended> roots;
  for (int n = 0; n < 100; ++n)
    roots.push_back(*logic::ExtendedSqrt(logic::ExtendedFromInteger(n)));
  return roots;
}

void BM_GeneralFloatText(benchmark::State& state) {
  // Built before the timed loop, so the cost of taking roots stays out of the figure.
  const auto roots = Roots();
  for (auto _ : state) {
    for (const auto& r : roots) benchmark::DoNotOptimize(logic::GeneralFloatText(r, ","));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(roots.size()));
}
BENCHMARK(BM_GeneralFloatText);

// The same roots through the C library, into a std::string as our writer returns one.
void BM_SnprintfG15(benchmark::State& state) {
  std::vector<double> roots;
  for (int n = 0; n < 100; ++n) roots.push_back(std::sqrt(static_cast<double>(n)));
  for (auto _ : state) {
    for (double r : roots) {
      // The longest of these texts has 15 significant digits and a point, 16 characters, so 32
      // bytes hold it with its ending zero and length is the true text length.
      char buffer[32];
      const int length = std::snprintf(buffer, sizeof buffer, "%.15g", r);
      benchmark::DoNotOptimize(std::string(buffer, static_cast<std::size_t>(length)));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(roots.size()));
}
BENCHMARK(BM_SnprintfG15);

void BM_ProcessInputs(benchmark::State& state) {
  // One state object serves the whole run; its construction is not timed.
  logic::TRuleState rule;
  for (auto _ : state) benchmark::DoNotOptimize(logic::ProcessInputs(rule, "93", "-7", ","));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessInputs);

void BM_ProcessInputsRefused(benchmark::State& state) {
  logic::TRuleState rule;
  // The first text has no digit in it while the second is a plain number, which times the path for
  // an unreadable input.
  for (auto _ : state) benchmark::DoNotOptimize(logic::ProcessInputs(rule, "привет", "1000", ","));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessInputsRefused);

// Long pasted texts: the cost must grow linearly with the length (a box takes up to 192 KiB).
void BM_LongLeadingSpaces(benchmark::State& state) {
  const std::string text = std::string(static_cast<std::size_t>(state.range(0)), ' ') + "42";
  for (auto _ : state) benchmark::DoNotOptimize(logic::ParseInputNumber(text));
  // Reported as bytes per second: with linear cost the rate stays roughly level from 1 KiB to 16
  // MiB, while quadratic cost would make it collapse.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LongLeadingSpaces)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_LongLeadingZeros(benchmark::State& state) {
  // The value stays 42 however many zeros precede it, so length alone makes this input expensive.
  const std::string text = std::string(static_cast<std::size_t>(state.range(0)), '0') + "42";
  for (auto _ : state) benchmark::DoNotOptimize(logic::ParseInputNumber(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LongLeadingZeros)->Arg(16 << 20);

// Google Benchmark 1.8 tells a row's error by why it was skipped; 1.7 (Debian 12) by a flag.
template <typename TRun>
bool ReportsAnError(const TRun& run) {
  if constexpr (requires { run.error_occurred; }) {
    return run.error_occurred;
  } else {
    return run.skipped == std::remove_cvref_t<decltype(run.skipped)>::SkippedWithError;
  }
}

// Google Benchmark's own main ends with status 0 whatever a row reports; this one counts the rows
// that report an error, so that they fail the run.
class TErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) errors_ += ReportsAnError(run) ? 1 : 0;
    ConsoleReporter::ReportRuns(reports);
  }
  int Errors() const { return errors_; }

 private:
  int errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // In colour on a terminal only, as Google Benchmark's own main does by default.
  TErrorCountingReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                             : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.Errors() > 0) {
    std::fprintf(stderr, "%d benchmark row%s reported an error\n", reporter.Errors(),
                 reporter.Errors() == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
