// TRukFileselect: the built-in save and load screens. Pages of save slots,
// each slot a button showing the slot's header texts and date (and an image
// showing its thumbnail), with page, open, delete, select and cancel
// buttons and the confirmations of the message table. Without its layout
// file the system object runs "@@SAVE" or "@@LOAD" instead.
//
// Slot i of page p is "SaveData\SaveData<n>.svd" with n = p x PageDataCount
// + i. Update gives 1 once the player chose a file (ResultFile, with the
// EventText the game thread's second wait icon then shows), -1 when the
// screen closed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screen/quick_save.h"

#include "screen/mute_timer.h"
#include "screen/screen_capture.h"
#include "screen/screen_items.h"

namespace vnrun {

class TImageLib;
class TMemoryStream;
class TScreenPort;

enum class TFileselectMode { Save = 0, Load = 1 };

// The most slots one page may hold.
inline constexpr int32_t kMostPageSlots = 64;
// Pages the newest save is looked for on.
inline constexpr int kSlotPages = 16;

class TRukFileselect {
 public:
  explicit TRukFileselect(TScreenPort& port);
  ~TRukFileselect();

  void Clear();
  void Reset() { Clear(); }
  // The layout file of the mode exists.
  bool IsAvailable(TFileselectMode mode);
  // Clears the screen and its mode.
  void Close() { Clear(); }
  void Open(TFileselectMode mode);
  // Every item takes its state for the page and switches to the label.
  void ShowPage(const std::string& label);
  int Update(int elapsedMs);
  void Draw();

  // The save with the latest header date among every slot of the 16 pages
  // (the lowest number of equal dates), "none" when there is none; kept
  // until the screen opens again or a slot changes.
  std::string FindNewestSaveFile();

  std::string LayoutFile(TFileselectMode mode);
  TFileselectMode Mode() const { return mode_; }
  bool IsOpen() const { return open_; }
  int Page() const { return page_; }
  int32_t PageDataCount() const { return pageDataCount_; }
  // The selected slot's file (under "SaveData\", without the folder) and
  // number; empty and -1 when none.
  const std::string& SelectedFile() const { return selectedFile_; }
  int32_t SelectedNumber() const { return selectedNumber_; }
  const std::string& LastSaved() const { return lastSaved_; }
  const std::string& ResultFile() const { return resultFile_; }
  const std::string& EventText() const { return eventText_; }
  TScreenItems& Items() { return items_; }
  TImageLib* NewestImage() { return newest_.get(); }
  bool NewestShown() const { return newestShown_; }

  // "SaveData<n>.svd".
  static std::string SlotFile(int32_t number);

 private:
  void LoadLayout(const std::string& name);
  void RunAction(TButtonLib& button);
  void ClickSlot(int32_t number);
  void OpenSelected();
  void DeleteSelected();
  void SwapWith(int32_t number);
  void QuickSave();
  void QuickLoad();
  void CancelSelection();
  // Cancels the selection and shows the page again.
  void Continue();
  void Finish(const std::string& file, const char* event);
  void CloseFromInput();
  void Message(const char* key, bool appCaption = false);
  bool Ask(const char* text, const char* yes, const char* no);
  // A slot's save as read once while the screen is open: its header, and
  // its thumbnail when asked. Dropped whenever a slot may have changed.
  struct TSlotRead {
    bool Read = false;  // the header read
    bool WithThumbnail = false;
    TQuickSaveHeader Header;
    std::vector<uint8_t> Thumbnail;
  };
  const TSlotRead& Slot(int32_t number, bool thumbnail);
  void ForgetSlots();
  std::string SlotText(int32_t number, bool select);
  void ShowThumbnail(TImageLib& image, int32_t number);

  TScreenPort& port_;
  TFileselectMode mode_ = TFileselectMode::Save;
  TScreenCapture capture_;
  TScreenItems items_;
  std::unique_ptr<TImageLib> newest_;
  bool newestShown_ = false;
  std::string loaded_;
  int32_t selectMode_ = 0;  // the layout's "mode": 0 swaps two chosen slots
  int32_t pageDataCount_ = 0;
  uint32_t blendColor_ = 0;
  int32_t beginMute_ = 0, clickMute_ = 0, endMute_ = 0;
  std::string existsText_, selectText_, emptyExistsText_, emptySelectText_;
  std::string noDataName_;
  std::unique_ptr<TMemoryStream> noData_;
  int page_ = 0;
  std::string selectedFile_;
  int32_t selectedNumber_ = -1;
  std::string lastSaved_;
  std::string newestCache_;  // empty: not looked for yet
  std::map<int32_t, TSlotRead> slots_;
  // The thumbnail each slot image holds.
  struct TShownThumbnail {
    bool Valid = false;
    bool NoData = false;
    std::vector<uint8_t> Bytes;
  };
  std::map<const TImageLib*, TShownThumbnail> shownThumbnails_;
  std::string resultFile_, eventText_;
  int result_ = 0;
  TMuteTimer mute_;
  bool open_ = false;
};

}  // namespace vnrun
