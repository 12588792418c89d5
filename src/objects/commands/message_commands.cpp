// The message commands: text, inline commands, voice, backlog and layout of
// a message window, shared by the window and the buttons built on it.
//
// Commands that add an inline command write it into the text as the script
// author would ("[n,0]", "[rb,base,ruby]"), through the same path as plain
// text: it reaches the backlog with the text, whose lines keep the breaks
// and show the base of a ruby, and its arguments keep their case.
#include <cstdio>
#include <string>

#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/message_commands.h"
#include "objects/commands/message_messages.h"
#include "script/return_value.h"

namespace vnrun {

namespace {

// Field size of the opening-bracket set.
constexpr size_t kBracketSetBytes = 127;

TMessageLib& Window(const TMessageCall& call) { return call.Target.Message(); }
const TMessageTextState& State(const TMessageCall& call) { return call.Target.Message().TextState(); }

std::string Hex(uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", colour);
  return text;
}

std::string Inline(std::string_view name, std::initializer_list<std::string> fields) {
  std::string out = "[";
  out.append(name);
  for (const std::string& f : fields) out.append(",").append(f);
  out.append("]");
  return out;
}

// ---- text ----

bool CmdText(const TMessageCall& call) {
  Window(call).AddText(args::Text(call, 1));
  return true;
}

bool CmdValue(const TMessageCall& call) {
  const TReturnValue v = args::Value(call, 1);
  if (v.Kind == TValueKind::Integer) {
    Window(call).AddText(std::to_string(v.Int));
  } else if (v.Kind == TValueKind::String) {
    Window(call).AddText(v.Str);
  } else {
    args::Fail(message_msg::kBadValue, call.Arg(1));
  }
  return true;
}

bool CmdNewLine(const TMessageCall& call) {
  Window(call).AddText(Inline("n", {std::to_string(args::Int(call, 1))}));
  return true;
}

bool CmdTextPosition(const TMessageCall& call) {
  Window(call).AddText(Inline("p", {std::to_string(args::Int(call, 1)), std::to_string(args::Int(call, 2))}));
  return true;
}

bool QueryTextPosition(const TMessageCall& call) {
  args::AnswerInts(call, {State(call).PenX, State(call).PenY});
  return true;
}

bool CmdColour(const TMessageCall& call) {
  Window(call).AddText(Inline("c", {"$" + Hex(static_cast<uint32_t>(args::Int(call, 1)))}));
  return true;
}

bool CmdRubyColour(const TMessageCall& call) {
  Window(call).AddText(Inline("rc", {"$" + Hex(static_cast<uint32_t>(args::Int(call, 1)))}));
  return true;
}

bool CmdCentred(const TMessageCall& call) {
  Window(call).AddText(Inline("pc", {args::Text(call, 1)}));
  return true;
}

bool CmdRightAligned(const TMessageCall& call) {
  Window(call).AddText(Inline("pr", {args::Text(call, 1)}));
  return true;
}

bool CmdRuby(const TMessageCall& call) {
  Window(call).AddText(Inline("rb", {args::Text(call, 1), args::Text(call, 2)}));
  return true;
}

bool CmdWait(const TMessageCall& call) {
  Window(call).AddWait(args::Int(call, 1));
  return true;
}

bool CmdClear(const TMessageCall& call) {
  Window(call).ClearText();
  return true;
}

// A scripted click comes in with the interpreter's input kinds, as a real one.
bool CmdClick(const TMessageCall& call) {
  Window(call).Click(call.Script.RunState.InputKindMask);
  return true;
}

bool QueryClick(const TMessageCall& call) {
  args::AnswerInt(call, Window(call).GetTextState());
  return true;
}

// ---- backlog and voice ----

bool CmdHasLogText(const TMessageCall& call) {
  args::AnswerInt(call, Window(call).HasLogText() ? 1 : 0);
  return true;
}

bool CmdWriteLog(const TMessageCall& call) {
  Window(call).WriteLog();
  return true;
}

bool CmdActor(const TMessageCall& call) {
  Window(call).SetActorName(args::Text(call, 1));
  return true;
}

// Without the flag the voice plays: the flag 0 only names it for the backlog.
bool CmdVoice(const TMessageCall& call) {
  // The file is evaluated before the flag (an expression may assign).
  const std::string file = args::File(call, 1);
  const bool play = args::IntOr(call, 2, 1) != 0;
  Window(call).PlayVoice(file, play);
  if (call.Engine.Settings.OldLoadTimeInvalidity) call.Script.DiscardElapsedTime();
  return true;
}

bool CmdVoiceVolume(const TMessageCall& call) {
  Window(call).SetVoiceVolume(args::Int(call, 1));
  return true;
}

bool CmdVoiceSeek(const TMessageCall& call) {
  Window(call).SetVoiceSeek(args::Int(call, 1));
  return true;
}

bool CmdVoiceSkipSilence(const TMessageCall& call) {
  Window(call).SetVoiceSkipSilence(args::Int(call, 1));
  return true;
}

bool CmdVoiceAGC(const TMessageCall& call) {
  Window(call).SetVoiceAGC(args::Int(call, 1));
  return true;
}

// ---- layout ----

bool CmdVertical(const TMessageCall& call) {
  Window(call).SetVertical(args::Flag(call, 1));
  return true;
}

bool CmdTextArea(const TMessageCall& call) {
  const auto [x1, y1, x2, y2] = args::Ints<4>(call);  // in their order: an expression may assign
  Window(call).SetTextArea(x1, y1, x2, y2);
  return true;
}

bool CmdAutoPlay(const TMessageCall& call) {
  Window(call).SetAutoPlay(args::Flag(call, 1));
  return true;
}

bool QueryAutoPlay(const TMessageCall& call) {
  args::AnswerInt(call, State(call).AutoPlay ? 1 : 0);
  return true;
}

bool CmdAutoScroll(const TMessageCall& call) {
  Window(call).SetAutoScroll(args::Flag(call, 1));
  return true;
}

bool QueryAutoScroll(const TMessageCall& call) {
  args::AnswerInt(call, State(call).AutoScroll ? 1 : 0);
  return true;
}

bool CmdBracketIndent(const TMessageCall& call) {
  Window(call).SetBracketIndent(args::Int(call, 1));
  return true;
}

bool QueryBracketIndent(const TMessageCall& call) {
  args::AnswerInt(call, State(call).BracketIndent);
  return true;
}

bool CmdBracketSet(const TMessageCall& call) {
  Window(call).SetBrackets(args::CutText(call, 1, kBracketSetBytes));
  return true;
}

bool QueryBracketSet(const TMessageCall& call) {
  args::AnswerStr(call, State(call).Brackets);
  return true;
}

bool CmdLineBreakOff(const TMessageCall& call) {
  Window(call).SetLineBreakOff(args::Flag(call, 1));
  return true;
}

bool QueryLineBreakOff(const TMessageCall& call) {
  args::AnswerInt(call, State(call).LineBreakOff ? 1 : 0);
  return true;
}

bool CmdHangingList(const TMessageCall& call) {
  Window(call).SetHangingList(args::Text(call, 1));
  return true;
}

bool QueryHangingList(const TMessageCall& call) {
  args::AnswerStr(call, Window(call).HangingList());
  return true;
}

bool CmdPushDownList(const TMessageCall& call) {
  Window(call).SetPushDownList(args::Text(call, 1));
  return true;
}

bool QueryPushDownList(const TMessageCall& call) {
  args::AnswerStr(call, Window(call).PushDownList());
  return true;
}

bool Accept(const TMessageCall&) { return true; }

constexpr auto kRows = MakeVocabulary<TMessageCall>({
    {"t", CmdText},
    {"o", CmdValue},
    {"n", CmdNewLine},
    {"tp", CmdTextPosition},
    {"?tp", QueryTextPosition},
    {"oc", CmdColour},
    {"orc", CmdRubyColour},
    {"opc", CmdCentred},
    {"opr", CmdRightAligned},
    {"orb", CmdRuby},
    {"w", CmdWait},
    {"cc", CmdClear},
    {"mc", CmdClick},
    {"?mc", QueryClick},
    {"gt", CmdHasLogText},
    {"lg", CmdWriteLog},
    {"ac", CmdActor},
    {"wf", CmdVoice},
    {"wv", CmdVoiceVolume},
    {"sk", CmdVoiceSeek},
    {"sv", CmdVoiceSkipSilence},
    {"agc", CmdVoiceAGC},
    // Shadowed: a window and a button try the image commands first, whose
    // ls (load a sound) takes the keyword, so this row never runs.
    {"ls", CmdVertical},
    {"ts", CmdTextArea},
    {"ap", CmdAutoPlay},
    {"?ap", QueryAutoPlay},
    {"as", CmdAutoScroll},
    {"?as", QueryAutoScroll},
    {"ns", CmdBracketIndent},
    {"?ns", QueryBracketIndent},
    {"nsw", CmdBracketSet},
    {"?nsw", QueryBracketSet},
    {"kwd", CmdLineBreakOff},
    {"?kwd", QueryLineBreakOff},
    {"kwb", CmdHangingList},
    {"?kwb", QueryHangingList},
    {"kwe", CmdPushDownList},
    {"?kwe", QueryPushDownList},
    {"bg", Accept},
});

}  // namespace

constinit const TVocabulary<TMessageCall> kMessageVocabulary{"message", kRows};

}  // namespace vnrun
