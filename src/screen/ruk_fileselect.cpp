/*
 * Runs the save and load screens. Open loads the mode's layout (reloading only when its name
 * changed), captures the screen, resets the result and the selection, drops the cached slot reads
 * and shows the page. Update runs the mute timer, then passes the first button hit by a left click
 * to RunAction, which dispatches on the button's action name. Finish sets the result to 1 and
 * CloseFromInput sets it to -1, and Update returns that result only once the end mute has run out.
 * Slot headers and thumbnails are cached in slots_ and the newest save in newestCache_;
 * ForgetSlots drops both after anything that may change a file.
 */
#include "screen/ruk_fileselect.h"

#include <algorithm>
#include <cmath>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/animation_bmp.h"
#include "graphics/cell_draw.h"
#include "platform/dialog_host.h"
#include "platform/virtual_keys.h"
#include "screen/input_device.h"
#include "screen/quick_load_form.h"
#include "screen/quick_save.h"
#include "screen/ruk_save_data.h"
#include "screen/screen_keys.h"
#include "screen/screen_layout.h"
#include "screen/screen_port.h"
#include "screen/slot_swap.h"
#include "screen/small_dialogs.h"
#include "screen/state_labels.h"

namespace vnrun {

namespace {

constexpr char kFolder[] = "System\\FileSelect\\";
constexpr char kSaveFolder[] = "SaveData\\";
constexpr int kAllKinds = -1;
// The highest index accepted after "page" or "data", so action names go up to "page15" and
// "data15".
constexpr int kMostActionIndex = 15;
// Added to the Z of the newest save's button, so the newest-save mark sits above that button.
constexpr int32_t kNewestAbove = 100;

// "page3" gives 3 for the word "page"; -1 for anything else or a number
// outside 0..15.
int Indexed(const std::string& action, std::string_view word) {
  // A bare word such as "page" with no digits gives -1, because the action must be longer than the
  // word.
  if (action.size() <= word.size() || action.compare(0, word.size(), word) != 0) return -1;
  int n = 0;
  for (size_t i = word.size(); i < action.size(); ++i) {
    const char c = action[i];
    // Checking n before multiplying bounds n at 159. For example, "page123" reaches n 123 and then
    // fails the final test.
    if (c < '0' || c > '9' || n > kMostActionIndex) return -1;
    n = n * 10 + (c - '0');
  }
  return n <= kMostActionIndex ? n : -1;
}

std::string WithFolder(const std::string& file) { return kSaveFolder + file; }

bool SlotExists(const std::string& file) { return !file.empty() && SaveDataFileExists(file); }

}  // namespace

TRukFileselect::TRukFileselect(TScreenPort& port) : port_(port), items_(port) {}

TRukFileselect::~TRukFileselect() = default;

std::string TRukFileselect::SlotFile(int32_t number) { return "SaveData" + std::to_string(number) + ".svd"; }

void TRukFileselect::Clear() {
  shownThumbnails_.clear();
  items_.Clear();
  newest_.reset();
  noData_.reset();
  capture_.Clear();
  loaded_.clear();
  ForgetSlots();
  lastSaved_.clear();
  CancelSelection();
  page_ = 0;
  result_ = 0;
  open_ = false;
  mode_ = TFileselectMode::Save;
}

std::string TRukFileselect::LayoutFile(TFileselectMode mode) {
  // The port's screen script number 0 is used for save and number 1 for load. It replaces the
  // default layout only when it is non-empty and resolves under the folder.
  const std::string own = port_.ScreenScript(mode == TFileselectMode::Save ? 0 : 1);
  const std::string named = NormalizeName(kFolder + own);
  if (!own.empty() && !ResolveGameFile(named).empty()) return named;
  return std::string(kFolder) + (mode == TFileselectMode::Save ? "SaveLayout.dat" : "LoadLayout.dat");
}

bool TRukFileselect::IsAvailable(TFileselectMode mode) { return !ResolveGameFile(LayoutFile(mode)).empty(); }

void TRukFileselect::LoadLayout(const std::string& name) {
  shownThumbnails_.clear();
  items_.Clear();
  newest_.reset();
  noData_.reset();
  TScreenLayout layout;
  layout.Load(name);
  // The layout's "mode" decides what clicking a second slot does in ClickSlot: 0 swaps the two
  // slots' files, anything else moves the selection.
  selectMode_ = layout.Int("mode");
  pageDataCount_ = layout.Count("PageDataCount", kMostPageSlots);
  blendColor_ = static_cast<uint32_t>(layout.Int("BlendColor"));
  beginMute_ = layout.Int("BeginMuteTime");
  clickMute_ = layout.Int("ClickMuteTime");
  endMute_ = layout.Int("EndMuteTime");
  existsText_ = layout.Text("FileExistsText");
  selectText_ = layout.Text("FileSelectText");
  emptyExistsText_ = layout.Text("FileEmptyExistsText");
  emptySelectText_ = layout.Text("FileEmptySelectText");
  if (const std::string noData = layout.Text("NoData"); !noData.empty()) {
    // A still picture under "system\fileselect\", named with or without its
    // extension.
    for (const char* ext : {"", ".bmp", ".jpg", ".png"}) {
      const std::string file = "system\\fileselect\\" + noData + ext;
      if (ResolveGameFile(file).empty()) continue;
      noData_ = OpenGameFile(file);
      noDataName_ = file;
      break;
    }
  }
  items_.Load(layout, kFolder, true);
  if (const std::string file = layout.Text("newimg.filename"); !file.empty()) {
    newest_ = NewScreenImage(port_);
    newest_->LoadImage(kFolder + file, true);
    PlaceScreenObject(*newest_, port_, 0, 0, 0);
  }
  // Set last, so Open skips reloading only after a complete load of this name.
  loaded_ = name;
}

void TRukFileselect::Open(TFileselectMode mode) {
  const std::string name = LayoutFile(mode);
  // The layout is reloaded only when the mode's layout name differs from the one last loaded, so
  // switching between save and load with different files reloads each time.
  if (name != loaded_) LoadLayout(name);
  mode_ = mode;
  capture_.Take(port_, blendColor_);
  result_ = 0;
  resultFile_.clear();
  eventText_.clear();
  CancelSelection();
  // A save or load since the last visit may have changed any slot and the
  // newest save.
  ForgetSlots();
  // CloseFromInput disables the items, so they are enabled again on every open.
  for (auto& b : items_.Buttons()) b->Enable(true);
  for (auto& i : items_.Images()) i->Enable(true);
  open_ = true;
  ShowPage("*Enable");
  mute_.Start(beginMute_);
}

const TRukFileselect::TSlotRead& TRukFileselect::Slot(int32_t number, bool thumbnail) {
  TSlotRead& slot = slots_[number];
  // Cache hit only when the header was read and any needed thumbnail was read too. A slot that
  // failed to read is read again on every call, so a newly written file is noticed.
  if (slot.Read && (!thumbnail || slot.WithThumbnail)) return slot;
  TRukSaveData save(static_cast<uint32_t>(port_.Settings().CodeKey));
  // Reset before reading, so a failed reread leaves no stale header or thumbnail behind.
  slot = TSlotRead();
  slot.Read = save.LoadFromFile(WithFolder(SlotFile(number)), false, thumbnail);
  slot.WithThumbnail = thumbnail;
  if (slot.Read) {
    HeaderOfSave(save, slot.Header);
    slot.Thumbnail = save.Thumbnail();
  }
  return slot;
}

void TRukFileselect::ForgetSlots() {
  slots_.clear();
  newestCache_.clear();
}

std::string TRukFileselect::FindNewestSaveFile() {
  if (!newestCache_.empty()) return newestCache_;
  std::string newest = "none";
  double latest = 0;
  // Covers kSlotPages pages of the current slot count. For example, 8 slots a page searches slots
  // 0..127, and on page 2 slots 16..23 are read with their thumbnails.
  const int32_t count = kSlotPages * pageDataCount_;
  const int32_t first = page_ * pageDataCount_;
  for (int32_t n = 0; n < count; ++n) {
    // The page's slots are read whole at once: their thumbnails show next.
    const TSlotRead& slot = Slot(n, n >= first && n < first + pageDataCount_);
    if (!slot.Read) continue;
    // The "none" sentinel is distinct from the empty string that marks the cache as unset. Strict
    // greater-than keeps the lowest slot of equal dates.
    if (newest == "none" || slot.Header.Time > latest) {
      newest = SlotFile(n);
      latest = slot.Header.Time;
    }
  }
  newestCache_ = newest;
  return newest;
}

std::string TRukFileselect::SlotText(int32_t number, bool select) {
  const TSlotRead& slot = Slot(number, false);
  // Slot numbers start at 0 but are shown from 1, so slot 0 shows as 1.
  if (slot.Read) return ExpandQuickSaveLine(select ? selectText_ : existsText_, number + 1, &slot.Header);
  return ExpandQuickSaveLine(select ? emptySelectText_ : emptyExistsText_, number + 1, nullptr);
}

void TRukFileselect::ShowThumbnail(TImageLib& image, int32_t number) {
  const TSlotRead& slot = Slot(number, true);
  // The picture the image holds already is not decoded again: a page shown
  // once more mostly shows the same saves.
  const std::vector<uint8_t>* bytes = !slot.Thumbnail.empty() ? &slot.Thumbnail : nullptr;
  // Keyed by the image object, so each slot image remembers which thumbnail it holds across pages.
  TShownThumbnail& shown = shownThumbnails_[&image];
  if (shown.Valid && shown.NoData == !bytes && (!bytes || shown.Bytes == *bytes)) return;
  shown.Valid = true;
  shown.NoData = !bytes;
  shown.Bytes = bytes ? *bytes : std::vector<uint8_t>();
  if (bytes) {
    TMemoryStream stream(bytes->data(), bytes->size());
    image.Animation().LoadBankImage(0, &stream, "thumbnail.bmp");
  } else if (noData_) {
    noData_->SetPosition(0);
    image.Animation().LoadBankImage(0, noData_.get(), noDataName_);
  }
}

void TRukFileselect::ShowPage(const std::string& label) {
  const std::string newest = FindNewestSaveFile();
  const bool selectedExists = SlotExists(selectedFile_);
  // Cleared before the buttons are visited, so the mark is hidden whenever the newest save is not
  // on this page.
  newestShown_ = false;
  for (auto& button : items_.Buttons()) {
    TButtonLib& b = *button;
    const std::string action = TScreenItems::Action(b);
    bool locked = false;
    if (const int p = Indexed(action, "page"); p >= 0) {
      // The button of the page already shown is locked.
      locked = p == page_;
    } else if (const int i = Indexed(action, "data"); i >= 0 && i < pageDataCount_) {
      const int32_t number = page_ * pageDataCount_ + i;
      const std::string file = SlotFile(number);
      // Only the button of the selected file stays checked. The selection can be on another page
      // when selectMode_ is 0.
      b.SetCheck(file == selectedFile_);
      b.ClearText();
      b.AddText(SlotText(number, false));
      if (file == newest && newest_) {
        newest_->SetPosition(b.X(), b.Y(), b.Z() + kNewestAbove, 100, 100, 0, 0);
        newestShown_ = true;
      }
    } else if (action == "open") {
      // Open needs a selection, and in load mode it also needs the selected file to exist. Saving
      // into an empty slot is allowed.
      locked = selectedNumber_ < 0 || (mode_ == TFileselectMode::Load && !selectedExists);
    } else if (action == "delete") {
      locked = !selectedExists;
    } else if (action == "selectcancel") {
      locked = selectedNumber_ < 0;
    } else if (action == "cancel") {
      b.SetCheck(false);
    } else if (action == "select") {
      // Always receives the mask 0 and the selected slot's select-template text, and is empty when
      // nothing is selected.
      b.SetInputMask(0);
      b.ClearText();
      if (selectedNumber_ >= 0) b.AddText(SlotText(selectedNumber_, true));
    } else if (action == "quickload") {
      // Locked when the lock word bars loading, or when neither the numbered slots nor the single
      // file hold anything.
      locked = (port_.LockWord() & screenlock::kLoad) != 0 || !QuickLoadExists(port_.Settings(), SaveDataFileExists);
    } else if (action == "quicksave") {
      locked = (port_.LockWord() & screenlock::kSave) != 0;
    }
    b.SetLock(locked);
    // Locked buttons keep their label, and only unlocked ones switch to the page's label.
    if (!locked) SwitchLabel(b, true, label);
  }
  for (auto& image : items_.Images()) {
    const int i = Indexed(TScreenItems::Action(*image), "data");
    if (i >= 0 && i < pageDataCount_) ShowThumbnail(*image, page_ * pageDataCount_ + i);
    SwitchLabel(*image, true, label);
  }
}

void TRukFileselect::CancelSelection() {
  selectedFile_.clear();
  selectedNumber_ = -1;
}

void TRukFileselect::Continue() {
  CancelSelection();
  ShowPage("*Continue");
}

void TRukFileselect::Message(const char* key, bool appCaption) {
  if (TDialogHost* host = port_.Dialogs())
    ShowMessageDialog(*host, appCaption ? "%%%app" : "", MessageText(key), MessageText("OK"));
}

bool TRukFileselect::Ask(const char* text, const char* yes, const char* no) {
  TDialogHost* host = port_.Dialogs();
  // Without a way to ask, the action is taken as asked for.
  return !host || ShowYesNoDialog(*host, "", MessageText(text), MessageText(yes), MessageText(no)) == 1;
}

void TRukFileselect::Finish(const std::string& file, const char* event) {
  resultFile_ = file;
  eventText_ = event;
  result_ = 1;
  // The result is returned by Update only once this end mute has run out.
  mute_.Start(endMute_);
}

void TRukFileselect::OpenSelected() {
  if (selectedNumber_ < 0) {
    Message("NOSELECT_Text");
    Continue();
    return;
  }
  const bool exists = SlotExists(selectedFile_);
  if (mode_ == TFileselectMode::Save) {
    // Writing over an existing save needs the player's confirmation. A no keeps the screen open
    // and drops the selection.
    if (exists && !Ask("OVERSAVE_Text", "OVERSAVE_Yes", "OVERSAVE_No")) {
      Continue();
      return;
    }
    // Recorded so a later delete of this same slot can clear it.
    lastSaved_ = selectedFile_;
    Finish(selectedFile_, "*OnSave");
    return;
  }
  if (!exists) {
    Message("NOFILEOPEN_Text");
    Continue();
    return;
  }
  Finish(selectedFile_, "*OnLoad");
}

void TRukFileselect::DeleteSelected() {
  if (selectedNumber_ < 0) {
    Message("NOSELECT_Text");
  } else if (!SlotExists(selectedFile_)) {
    Message("NOFILEDELETE_Text");
  } else if (Ask("DELETE_Text", "DELETE_Yes", "DELETE_No")) {
    // A delete counts as failed when it reports failure or the file is still there afterwards.
    // lastSaved_ is cleared only after a real delete.
    if (!DeleteWrittenFile(WithFolder(selectedFile_)) || SlotExists(selectedFile_)) {
      Message("DeleteSaveFileError", true);
    } else if (selectedFile_ == lastSaved_) {
      lastSaved_.clear();
    }
    // Dropped whether or not the delete worked, because the file may have changed either way.
    ForgetSlots();
  }
  Continue();
}

void TRukFileselect::SwapWith(int32_t number) {
  const std::string other = SlotFile(number);
  switch (SwapSlotFiles(WithFolder(selectedFile_), WithFolder(other))) {
    case TSlotSwap::Done:
      break;
    case TSlotSwap::DeleteFailed:
      Message("DeleteSaveFileError", true);
      break;
    case TSlotSwap::SwapFailed:
      Message("SwapSaveFileError", true);
      break;
  }
  // The cache is dropped for every outcome, because a failed swap may already have changed one of
  // the files.
  ForgetSlots();
  Continue();
}

void TRukFileselect::ClickSlot(int32_t number) {
  // The first click selects a slot, and a second click on the same slot opens it, just as the open
  // button does.
  if (selectedNumber_ < 0) {
    selectedFile_ = SlotFile(number);
    selectedNumber_ = number;
    ShowPage("*Continue");
  } else if (number == selectedNumber_) {
    OpenSelected();
  } else if (selectMode_ == 0) {
    SwapWith(number);
  } else {
    selectedFile_ = SlotFile(number);
    selectedNumber_ = number;
    ShowPage("*Continue");
  }
}

void TRukFileselect::QuickSave() {
  const std::string file = QuickSaveTarget(port_.Settings());
  // Empty when every slot exists and none has a readable header, so nothing is written and the
  // screen stays open.
  if (file.empty()) {
    Continue();
    return;
  }
  Finish(file, "*OnQuickSave");
}

void TRukFileselect::QuickLoad() {
  std::string file;
  if (!QuickSaveSlotsUsed()) {
    if (SaveDataFileExists(kSingleQuickSaveFile)) file = kSingleQuickSaveFile;
  } else if (TDialogHost* host = port_.Dialogs()) {
    TQuickLoadForm form(port_.Settings());
    file = form.ShowModal(*host);
    const std::string_view folder = kSaveFolder;
    // Names from the list may carry the folder, which Finish's file name must not have.
    if (file.rfind(folder, 0) == 0) file.erase(0, folder.size());
  }
  if (file.empty()) {
    Continue();
    return;
  }
  Finish(file, "*OnQuickLoad");
}

void TRukFileselect::RunAction(TButtonLib& button) {
  const std::string action = TScreenItems::Action(button);
  if (const int p = Indexed(action, "page"); p >= 0) {
    page_ = p;
    // With selectMode_ 0 the selection survives a page change, so a slot can be swapped with one
    // on another page.
    if (selectMode_ != 0) CancelSelection();
    ShowPage("*Continue");
  } else if (const int i = Indexed(action, "data"); i >= 0) {
    // A "data" index beyond this layout's slot count does nothing.
    if (i < pageDataCount_) ClickSlot(page_ * pageDataCount_ + i);
  } else if (action == "open") {
    OpenSelected();
  } else if (action == "delete") {
    DeleteSelected();
  } else if (action == "selectcancel") {
    Continue();
  } else if (action == "cancel") {
    CloseFromInput();
  } else if (action == "quicksave") {
    QuickSave();
  } else if (action == "quickload") {
    QuickLoad();
  }
  // Actions that set a result have already started the end mute, so the click mute runs only when
  // the screen stays open.
  if (result_ == 0) mute_.Start(clickMute_);
}

void TRukFileselect::CloseFromInput() {
  result_ = -1;
  items_.Disable();
  mute_.Start(endMute_);
}

int TRukFileselect::Update(int elapsedMs) {
  mute_.Run(elapsedMs);
  // Any result waits for the mute to run out. Input is also ignored while it runs.
  if (!mute_.Running() && result_ != 0) return result_;
  TInput* input = port_.Input();
  if (!mute_.Running() && input) {
    items_.Input(*input, true);
    if (KeyClicked(*input, vk::LButton)) {
      const int x = input->MouseX(), y = input->MouseY();
      for (auto& button : items_.Buttons())
        if (button->Click(kAllKinds, x, y)) {
          RunAction(*button);
          break;
        }
    }
    // Skipped when the click just finished or closed the screen. With a slot selected, the close
    // key only drops the selection.
    if (result_ == 0 && (CloseKeyClicked(*input) || SystemKeyBound(*input, port_.SystemKeys(), {"save", "load"}))) {
      if (selectedNumber_ >= 0)
        Continue();
      else
        CloseFromInput();
    }
  }
  items_.Update(elapsedMs);
  if (newest_) newest_->Update(kAllKinds, elapsedMs);
  return 0;
}

void TRukFileselect::Draw() {
  TARGB8888CellDraw* cell = port_.CellDraw();
  // Nothing is drawn before Open has captured the screen, or after Clear.
  if (!open_ || !capture_.Taken() || !cell) return;
  capture_.Draw(*cell);
  // The buttons, then the images, then the newest-save mark.
  for (auto& b : items_.Buttons()) b->Draw(*cell, kAllKinds, kIdentityView);
  for (auto& i : items_.Images()) i->Draw(*cell, kAllKinds, kIdentityView);
  if (newest_ && newestShown_) newest_->Draw(*cell, kAllKinds, kIdentityView);
  cell->Render(0xFF000000u, port_.Settings().Interlace == 1, 0, 0, 1, 1, 65536);
}

}  // namespace vnrun
