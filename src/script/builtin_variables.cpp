/*
 * Registers the reserved variables in the game store. It declares the system objects read-only
 * under their own names as class names, except "llog", which gets class "slog", and "snd" and
 * "dsnd", which are sized by channel count. It also declares the writable result arrays, the
 * untyped NULL and NIL objects, and read-only string and integer constants. Every declaration goes
 * through Declare at level 0 with every dimension at least 1. The constants are declared first and
 * then have element 0 written.
 */
#include "script/builtin_variables.h"

namespace vnrun {

namespace {

// Lock bits for the declarations: constants and system objects get only the read bit, and the
// result variables get read and write.
constexpr uint16_t kReadOnly = varlock::kRead;
constexpr uint16_t kReadWrite = varlock::kRead | varlock::kWrite;

// Only the first dimension varies, and counts below 1 become 1, so Sized(0) and Sized(-3) both
// give {1,1,1,1}.
TSubscripts Sized(int n) { return TSubscripts{n < 1 ? 1 : n, 1, 1, 1}; }

void Declare(TValue& game, const char* name, const char* className, bool untyped, uint16_t lock, TValueKind kind,
             int count = 1) {
  game.Declare(name, className, untyped, lock, kind, 0, Sized(count));
}

// Declares a read-only integer and then writes element 0 through SetIntByName with its flag set to
// true.
void ConstInt(TValue& game, const char* name, int32_t value) {
  Declare(game, name, "", false, kReadOnly, TValueKind::Integer);
  game.SetIntByName(name, 0, true, value);
}

void ConstStr(TValue& game, const char* name, const char* value) {
  Declare(game, name, "", false, kReadOnly, TValueKind::String);
  game.SetStrByName(name, 0, true, value);
}

}  // namespace

void RegisterReservedVariables(TValue& game, int streamChannelCount, int effectChannelCount) {
  static const char* const kSystemObjects[] = {
      "sys", "dat", "sdat", "eff",  "csr", "scsr", "log", "cam",  "rep",  "path", "show", "flash",
      "tcp", "dlg", "flog", "math", "cfg", "misc", "inp", "skey", "clip", "dlgs", "reg",  "ext",
  };
  // Each system object is declared with its variable name as its class name, for example "sys" of
  // class "sys".
  for (const char* name : kSystemObjects) Declare(game, name, name, false, kReadOnly, TValueKind::Object);
  Declare(game, "llog", "slog", false, kReadOnly, TValueKind::Object);
  // One element per channel; a channel count of 0 still yields one element through Sized.
  Declare(game, "snd", "snd", false, kReadOnly, TValueKind::Object, streamChannelCount);
  Declare(game, "dsnd", "dsnd", false, kReadOnly, TValueKind::Object, effectChannelCount);

  Declare(game, "ResultInt", "", false, kReadWrite, TValueKind::Integer, 16);
  Declare(game, "ResultStr", "", false, kReadWrite, TValueKind::String, 16);
  // ResultObj and ResultBtn are declared untyped, unlike the integer and string result arrays.
  Declare(game, "ResultObj", "", true, kReadWrite, TValueKind::Object, 16);
  Declare(game, "ResultStopInt", "", false, kReadWrite, TValueKind::Integer);
  Declare(game, "ResultClkInt", "", false, kReadWrite, TValueKind::Integer);
  Declare(game, "ResultBtn", "", true, kReadWrite, TValueKind::Object);
  Declare(game, "ResultBtnInt", "", false, kReadWrite, TValueKind::Integer, 4);
  Declare(game, "ResultBtnStr", "", false, kReadWrite, TValueKind::String, 4);
  Declare(game, "NULL", "", true, kReadOnly, TValueKind::Object);
  Declare(game, "NIL", "", true, kReadOnly, TValueKind::Object);

  // #quot holds one double-quote character.
  ConstStr(game, "#quot", "\"");
  ConstStr(game, "_SelectSaveFilename", "SelectSaveData.svd");
  ConstStr(game, "_BackUpSaveFilename", "BackUpSaveData.svd");
  ConstStr(game, "_QuickSaveFilename", "QuickSaveData.svd");
  // SelfFilePath and SelfFileName start empty.
  ConstStr(game, "SelfFilePath", "");
  ConstStr(game, "SelfFileName", "");

  static const struct {
    const char* name;
    int32_t value;
  } kConstants[] = {
      {"_lkScreen", 1},   {"_lkSave", 2},        {"_lkLoad", 4},   {"_lkConfig", 8}, {"_lkLog", 16},
      {"_lkView", 32},    {"_lkAuto", 64},       {"_lkSkip", 128}, {"_lkJump", 256}, {"_lkMenu", 512},
      {"_lkReset", 1024}, {"_lkMinimize", 2048}, {"_stBGM", 0},    {"_stVOICE", 1},  {"_stSE", 2},
  };
  // The _lk values are distinct powers of two, so they combine as bit masks: _lkSave | _lkLoad is
  // 6.
  for (const auto& c : kConstants) ConstInt(game, c.name, c.value);
}

}  // namespace vnrun
