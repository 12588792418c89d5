// Event labels of TRukScript: a label called from outside the script's own
// flow (each frame, or by the engine on an event), run to its return
// within the same call, with the script's results kept as they were.
#include <array>

#include "foundation/error_log.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

// An event label that has not returned after this many statements is cut
// off and its routines dropped.
constexpr int kEventStatementLimit = 10001;

constexpr const char* kResultArrays[] = {"ResultInt", "ResultStr", "ResultObj"};
constexpr int kResultCount = 16;

}  // namespace

void TRukScript::FireEvent(std::string_view label, std::string_view secondLabel, std::string_view param) {
  std::string chosen;
  if (!label.empty() && reader_->FindLabel(label) >= 0) {
    chosen = label;
  } else if (!secondLabel.empty() && reader_->FindLabel(secondLabel) >= 0) {
    chosen = secondLabel;
  } else {
    return;
  }
  // The results the running script may still be reading.
  std::array<std::array<TReturnValue, kResultCount>, 3> saved;
  for (size_t a = 0; a < 3; ++a) {
    if (const TValueArrayCustom* array = GameArray(kResultArrays[a]))
      for (int i = 0; i < kResultCount && i < array->Count(); ++i) array->Get(i, saved[a][static_cast<size_t>(i)]);
  }
  const int remembered = thread_.Count();
  if (CallEvent(chosen, param)) {
    // Statements run whatever the wait states say, until the event returns;
    // an error ends the event at once, so it is reported once.
    for (int n = 0; n < kEventStatementLimit && thread_.Count() > remembered; ++n) {
      if (ScriptErrorFlag() || reader_->AtEnd()) break;
      ExecuteNext();
    }
  }
  // Cut off: the reader stays where the last statement left it.
  if (thread_.Count() > remembered) thread_.Truncate(remembered - 1);
  DeleteLocalsAbove(Level());
  for (size_t a = 0; a < 3; ++a) {
    if (TValueArrayCustom* array = GameArray(kResultArrays[a]))
      for (int i = 0; i < kResultCount && i < array->Count(); ++i)
        array->StoreConverted(i, saved[a][static_cast<size_t>(i)]);
  }
}

// A call of label in the current file whose one parameter is param, taken
// as it is: an outside text never becomes part of a statement, so it can
// add no parameter and evaluate nothing.
bool TRukScript::CallEvent(const std::string& label, std::string_view param) {
  const int n = thread_.Count();
  TScriptBlock back;
  back.Type = TBlockType::RoutineBase;
  back.File = CurrentFileName();
  back.Label = reader_->GetLabelName();
  back.LineOffset = reader_->GetLineOffset();
  back.Column = reader_->GetColumn();
  if (!reader_->Jump(label, 0, 0)) return false;
  TValue& local = calc_->Store(TScope::Local);
  local.DeleteAbove(n - 1);
  local.Declare("ParamCount", "", false, varlock::kRead, TValueKind::Integer, n, TSubscripts{1, 1, 1, 1});
  local.Declare("ParamInt", "", false, varlock::kRead, TValueKind::Integer, n, TSubscripts{16, 1, 1, 1});
  local.Declare("ParamStr", "", false, varlock::kRead, TValueKind::String, n, TSubscripts{16, 1, 1, 1});
  local.SetIntByName("ParamInt", n, true, TextToIntReading(param), TSubscripts{0, 0, 0, 0});
  local.SetStrByName("ParamStr", n, true, std::string(param), TSubscripts{0, 0, 0, 0});
  local.SetIntByName("ParamCount", n, true, 1);
  thread_.Push().Push() = std::move(back);
  AfterJump(n);
  return true;
}

}  // namespace vnrun
