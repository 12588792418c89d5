// Expression matching: matches per second of one typical pattern over a
// 1 KB text, through the scripts' expression holder and through bare PCRE2
// (JIT) on the same bytes in the same run. The ASCII text is matched in
// byte mode; the Shift-JIS text is recoded for the holder, while bare PCRE2
// runs over its raw bytes (which it cannot read as characters).
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

#include "foundation/sjis_utf8.h"
#include "objects/libraries/bregexp.h"
#include "objects/libraries/sjis_subject.h"

namespace {

// About 1 KB of prose with the one match three quarters of the way in.
std::string AsciiText() {
  const std::string words = "the quick brown fox jumps over the lazy dog while the band plays on. ";
  std::string text;
  while (text.size() < 760) text += words;
  text += "score=1234 ";
  while (text.size() < 1024) text += words;
  return text.substr(0, 1024);
}

std::string SJISText() {
  const std::string line = vnrun::UTF8ToSJIS("今日は良い天気ですね。明日も晴れるといいのですが、どうでしょうか。");
  const std::string tag = vnrun::UTF8ToSJIS("【太郎】");
  std::string text;
  while (text.size() < 760) text += line;
  text += tag;
  while (text.size() < 1024) text += line;
  return text.substr(0, 1024);
}

const char* kAsciiPattern = "m/(\\w+)=(\\d+)/";
const char* kAsciiBody = "(\\w+)=(\\d+)";
const std::string& SJISPattern() {
  static const std::string p = vnrun::UTF8ToSJIS("m/【(.+?)】/");
  return p;
}
const std::string& SJISBody() {
  static const std::string p = vnrun::UTF8ToSJIS("【(.+?)】");
  return p;
}

void Bare(benchmark::State& state, const std::string& body, const std::string& text, uint32_t options = 0) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(body.data()), body.size(), options, &code, &offset, nullptr);
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  int64_t matches = 0;
  for (auto _ : state) {
    const int rc = pcre2_jit_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
    matches += rc > 0;
    benchmark::DoNotOptimize(pcre2_get_ovector_pointer(md)[2]);
  }
  if (matches != state.iterations()) state.SkipWithError("no match");
  state.SetItemsProcessed(matches);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
}

void Ours(benchmark::State& state, const std::string& pattern, const std::string& text) {
  vnrun::LoadBregExpDLL("DLL\\BREGEXP.dll");
  vnrun::TBRegExp& re = *vnrun::GBRegExp();
  int64_t matches = 0;
  for (auto _ : state) {
    matches += re.Match(pattern, text);
    benchmark::DoNotOptimize(re.ItemSpan(1).Begin);
  }
  if (matches != state.iterations()) state.SkipWithError("no match");
  state.SetItemsProcessed(matches);
  vnrun::FreeBregExpDLL();
}

void BM_Ascii_BarePCRE2(benchmark::State& state) { Bare(state, kAsciiBody, AsciiText()); }
void BM_Ascii_Holder(benchmark::State& state) { Ours(state, kAsciiPattern, AsciiText()); }
void BM_SJIS_BarePCRE2(benchmark::State& state) { Bare(state, SJISBody(), SJISText()); }
void BM_SJIS_Holder(benchmark::State& state) { Ours(state, SJISPattern(), SJISText()); }
// For scale: bare PCRE2 in UTF mode over the same text already in UTF-8.
void BM_SJIS_BarePCRE2_UTF8Text(benchmark::State& state) {
  Bare(state, vnrun::SJISToUTF8(SJISBody()), vnrun::SJISToUTF8(SJISText()), PCRE2_UTF);
}

// The recoding alone, the part of the Shift-JIS case bare PCRE2 skips.
void BM_SJIS_RecodeOnly(benchmark::State& state) {
  const std::string text = SJISText();
  vnrun::TSJISSubject subject;
  for (auto _ : state) {
    subject.Assign(text);
    benchmark::DoNotOptimize(subject.Matched().data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Ascii_BarePCRE2);
BENCHMARK(BM_Ascii_Holder);
BENCHMARK(BM_SJIS_BarePCRE2);
BENCHMARK(BM_SJIS_Holder);
BENCHMARK(BM_SJIS_BarePCRE2_UTF8Text);
BENCHMARK(BM_SJIS_RecodeOnly);

}  // namespace

BENCHMARK_MAIN();
