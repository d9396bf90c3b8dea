// Speed of the message text expansion at its bounds: texts whose string variable 0 holds the text itself
// (each "\s[0]" brings its own escape back until the re-entry bound stops it), with every kind of escape and
// database references, some of them broken. Each text is expanded once, and the expanded text again, as a
// string operation does when it reads a variable that holds an expanded text. Reports expansions per second;
// one expansion should stay well inside a frame (16 ms). These texts were once seeds of the text fuzz target,
// where they took most of its time; the expansion tests pin what they expand to.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "common/error_report.h"
#include "core/globals.h"
#include "interpreter/map_queries.h"
#include "interpreter/text_expansion.h"
#include "interpreter/variable_store.h"
#include "map/map_state.h"

namespace {

using namespace std::string_view_literals;

// Every escape once, the string variable 0 among them.
constexpr std::string_view kEveryEscape =
    "\\v[1] \\s[0] \\c[2]\\f[20]\\font[1]\\i[3]\\m[1]\\r[x,y]\\sp[5]\\space[2]\\self[1]\\cself[2]\\udb[1:2:3]"
    "\\cdb[0:1:2]\\sdb[0:1:2]"sv;
// Broken escapes: a carriage return and control bytes inside brackets, missing numbers and colons.
constexpr std::string_view kBrokenEscapes =
    "\\v[1] \\s[0] \\c[2]\\f[22]\\font[\r]\\i[3]\\m[] \\s[5] \x01\x00\x00\x00]]\\sp[5]\\s[0:1:2,y]\\sp[3]\\bc"
    "\\-[:1:2]\\sdb[0:cs0:1:2]\\sdb[0:1:2]"sv;

// The slowest inputs the text fuzz target found. They name string variable 2 as well as 0: in the target,
// string variable 2 is the string operations' target and keeps what the text expanded to before, so that
// each expansion brings the last one back, and the texts grow to hundreds of kilobytes with escapes of every
// display kind all through them. The benchmark puts the text's expansion into string variable 2 a few times
// over before it measures.
constexpr std::string_view kGrownByItself =
    "\\v[\x00\x00\\v[1] \\s[2] 1]3i\\[]\\m[1]\\v\\r,y\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff]\\sp[5]\\space[2]\\self[2]\\cself[2]\\udb[1[1]]\\s[\\v[5]]\x0a\\s:2:3]\\cdp[-1]b[0:1:\\v"sv;
constexpr std::string_view kGrownByItselfWithCodes =
    "\\v[\x00\x00\\v[1] \\s[2] 1]3i\\[]\\m[1]\\v\\r,y2]\\udb]\\sp[6]\\space[2]\\self[2]\\cself[2]\\.\\!:1:2]"
    "\\\\s[\\v[5]]\x0a\\s:\xff\xff_0\x00\x04\x10\x05[-1]b[0:1:ce[2]\\se\\v"sv;

void Quiet(const std::string&, const std::string&, const std::string&) {}

// The cells the texts name, as the fuzz target of the expansion sets them.
void SetUp(std::string_view text) {
  SetErrorSink(Quiet);
  MapLink = MapStateQueries();  // the map's answers, with no map loaded
  Variables = VariableStore();
  Variables.SetString(3000000, std::string(text));
  Variables.SetString(3000001, std::string(text.substr(0, text.size() / 2)));
  Variables.SetInt(2000000, static_cast<int32_t>(text.size() + 2));
  Variables.SetInt(2000001, 3000000);
}

void Expand(benchmark::State& state, std::string_view text, bool again, int grown = 0) {
  SetUp(text);
  // String variable 2 holds what the text expanded to, `grown` times over.
  for (int round = 0; round < grown; ++round) Variables.SetString(3000002, ExpandMessageText(text, -1, -1, 0, false));
  const std::string input = again ? ExpandMessageText(text, -1, -1, 0, false) : std::string(text);
  size_t length = 0;
  for (auto _ : state) {
    std::string out = ExpandMessageText(input, -1, -1, 0, false);
    length = out.size();
    benchmark::DoNotOptimize(out);
  }
  SetErrorSink(nullptr);
  state.counters["input bytes"] = static_cast<double>(input.size());
  state.counters["output bytes"] = static_cast<double>(length);
  state.counters["expansions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Expand, EveryEscape, kEveryEscape, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, EveryEscapeExpandedAgain, kEveryEscape, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, BrokenEscapes, kBrokenEscapes, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, BrokenEscapesExpandedAgain, kBrokenEscapes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, GrownByItself, kGrownByItself, false, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, GrownByItselfExpandedAgain, kGrownByItself, true, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, GrownByItselfWithCodes, kGrownByItselfWithCodes, false, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Expand, GrownByItselfWithCodesExpandedAgain, kGrownByItselfWithCodes, true, 8)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
