#include "screen/quick_load_form.h"

#include <algorithm>
#include <numeric>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "platform/dialog_host.h"
#include "screen/quick_save.h"
#include "screen/small_dialogs.h"

namespace vnrun {

namespace {

// The dialog's buttons: OK, then Cancel (button 1).
constexpr int kOkButton = 0;

// For a layout without these keys: the list is only opened when the layout
// exists, so these matter only for a layout that leaves a key out.
constexpr char kDefaultOk[] = "OK";
constexpr char kDefaultCancel[] = "Cancel";
constexpr char kDefaultExists[] = "%%%no: %%%4y/%%%mm/%%%dd %%%hh:%%%nn:%%%ss %%%text";
constexpr char kDefaultEmpty[] = "%%%no: -";

std::string ValueOr(const TStringList& layout, const char* key, const char* fallback) {
  return layout.IndexOfName(key) >= 0 ? layout.Value(key) : std::string(fallback);
}

}  // namespace

TQuickLoadForm::TQuickLoadForm(const TSystemData& settings) {
  TStringList layout;
  if (auto stream = OpenGameFile(kQuickSaveLayoutFile)) layout.LoadFromStream(*stream);
  caption_ = layout.Value("FormCaption");
  okCaption_ = ValueOr(layout, "OkButton", kDefaultOk);
  cancelCaption_ = ValueOr(layout, "CancelButton", kDefaultCancel);
  existsTemplate_ = ValueOr(layout, "FileExistsText", kDefaultExists);
  emptyTemplate_ = ValueOr(layout, "FileEmptyText", kDefaultEmpty);

  const int count = QuickSaveSlotCount(settings);
  std::vector<std::string> fileNames(count);
  std::vector<TQuickSaveHeader> headers(count);
  std::vector<bool> read(count, false);
  for (int n = 0; n < count; ++n) {
    const std::string name = QuickSaveFileName(n);
    // A slot whose header does not read keeps its place as an empty line.
    if (ReadPathFor(name).empty() || !ReadQuickSaveHeader(settings, name, headers[n])) continue;
    read[n] = true;
    fileNames[n] = name;
  }

  // Newest first; slots of equal time keep their order.
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  auto timeOf = [&](int n) { return read[n] ? headers[n].Time : 0.0; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return timeOf(a) > timeOf(b); });

  for (int i = 0; i < count; ++i) {
    const int n = order[i];
    fileNames_.push_back(fileNames[n]);
    times_.push_back(timeOf(n));
    lines_.push_back(read[n] ? ExpandQuickSaveLine(existsTemplate_, i + 1, &headers[n])
                             : ExpandQuickSaveLine(emptyTemplate_, i + 1, nullptr));
  }
}

bool TQuickLoadForm::OkEnabled(int selected) const {
  return selected >= 0 && selected < Count() && !fileNames_[selected].empty();
}

std::string TQuickLoadForm::ShowModal(TDialogHost& host) {
  result_.clear();
  TDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, caption_);
  spec.ListItems = lines_;
  TDialogButton ok, cancel;
  ok.Caption = okCaption_;
  cancel.Caption = cancelCaption_;
  spec.Buttons = {ok, cancel};
  spec.ButtonEnabled = [this](int button, int selected) { return button != kOkButton || OkEnabled(selected); };
  TDialogAnswer answer = host.Show(spec);
  if (answer.Button == kOkButton && OkEnabled(answer.Selected)) result_ = fileNames_[answer.Selected];
  return result_;
}

}  // namespace vnrun
