// TQuickLoadForm: the list of quick saves a quick load picks from, newest
// first, each line made from the layout's templates. Shown through the
// dialog host as a list with OK and Cancel; OK can be pressed only while a
// line that holds a save is selected.
#pragma once

#include <string>
#include <vector>

namespace vnrun {

class TDialogHost;
struct TSystemData;

class TQuickLoadForm {
 public:
  // FormCreate: reads "System\QuickSaveLoad\Layout.dat" through the game
  // files and the slots' headers from the save folder.
  explicit TQuickLoadForm(const TSystemData& settings);

  const std::string& Caption() const { return caption_; }
  const std::string& OkCaption() const { return okCaption_; }
  const std::string& CancelCaption() const { return cancelCaption_; }

  // The lines in the order shown.
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int index) const { return lines_[index]; }
  // Empty for a slot without a readable save.
  const std::string& FileName(int index) const { return fileNames_[index]; }
  double Time(int index) const { return times_[index]; }

  // FileListBoxClick: whether OK can be pressed with that line selected (-1:
  // none).
  bool OkEnabled(int selected) const;

  // Shows the list modally; the chosen file name, empty when cancelled.
  std::string ShowModal(TDialogHost& host);
  const std::string& Result() const { return result_; }

 private:
  std::string caption_, okCaption_, cancelCaption_;
  std::string existsTemplate_, emptyTemplate_;
  std::vector<std::string> fileNames_, lines_;
  std::vector<double> times_;
  std::string result_;
};

}  // namespace vnrun
