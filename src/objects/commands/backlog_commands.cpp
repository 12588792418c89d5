// log: the backlog store the message windows write to. Without a store the
// commands do nothing and queries answer empty.
#include "objects/commands/arguments.h"
#include "objects/commands/view_commands.h"
#include "screen/ruk_log_data.h"

namespace vnrun {

namespace {

using TCall = TEnginePartCall;

// name, text, voice, volume, gain: the three texts as the statement holds
// them (t) or evaluated (o); volume and gain are always evaluated.
template <bool evaluated>
bool Add(const TCall& call) {
  const auto text = [&](size_t i) { return evaluated ? args::Text(call, i) : std::string(args::Name(call, i)); };
  const std::string name = text(1), said = text(2), voice = text(3);
  const int32_t volume = args::Int(call, 4), gain = args::Int(call, 5);
  if (TRukLogData* log = call.Engine.Backlog) log->Add(said, name, gain, volume, 0, 0, voice);
  return true;
}

// Entry n counted back from the newest (0 is the newest).
bool Entry(const TCall& call) {
  const int32_t n = args::Int(call, 1);
  call.Script.ClearResults();
  const TRukLogData* log = call.Engine.Backlog;
  if (!log) return true;
  call.Script.SetGameStr("ResultStr", 0, log->GetName(n));
  call.Script.SetGameStr("ResultStr", 1, log->GetText(n));
  call.Script.SetGameStr("ResultStr", 2, log->GetVoice(n));
  call.Script.SetGameInt("ResultInt", 0, log->GetVoiceVolume(n));
  call.Script.SetGameInt("ResultInt", 1, log->GetVoiceAGC(n));
  return true;
}

bool Count(const TCall& call) {
  args::AnswerInt(call, call.Engine.Backlog ? call.Engine.Backlog->Count() : 0);
  return true;
}

bool Clear(const TCall& call) {
  if (TRukLogData* log = call.Engine.Backlog) log->Clear();
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"t", Add<false>},
    {"o", Add<true>},
    {"?o", Entry},
    {"?c", Count},
    {"i", Clear},
});

}  // namespace

constinit const TVocabulary<TEnginePartCall> kBacklogVocabulary{"backlog", kRows};

}  // namespace vnrun
