// The trace option: every dialog's caption, texts and buttons, and the
// answer, go to standard error in UTF-8 while another host shows it.
#include <cstdio>
#include <string>

#include "platform/dialog_host.h"

namespace vnrun {

namespace {

void PrintIndented(const char* label, const std::string& sjis) {
  if (sjis.empty()) return;
  std::string text = DialogTextToUTF8(sjis);
  std::string out = std::string("  ") + label;
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
  std::fprintf(stderr, "%s\n", out.c_str());
}

std::string ButtonList(const std::vector<TDialogButton>& buttons) {
  std::string out;
  for (const TDialogButton& b : buttons) {
    if (!b.Visible) continue;
    if (!out.empty()) out += ' ';
    out += '[' + DialogTextToUTF8(b.Caption) + ']';
  }
  return out;
}

class TTraceDialogHost : public TDialogHost {
 public:
  explicit TTraceDialogHost(std::unique_ptr<TDialogHost> inner) : inner_(std::move(inner)) {}

  TDialogAnswer Show(const TDialogSpec& spec) override {
    std::fprintf(stderr, "dialog: %s\n", DialogTextToUTF8(spec.Caption).c_str());
    PrintIndented("text: ", spec.Text);
    PrintIndented("prompt: ", spec.Prompt);
    PrintIndented("hint: ", spec.Hint);
    if (spec.Edit != TDialogEdit::None) PrintIndented("edit: ", spec.EditText);
    for (size_t i = 0; i < spec.ListItems.size(); ++i)
      PrintIndented(static_cast<int>(i) == spec.ListSelected ? "* " : "- ", spec.ListItems[i]);
    std::fprintf(stderr, "  buttons: %s\n", ButtonList(spec.Buttons).c_str());
    std::fflush(stderr);
    inner_->SetApplicationTitle(ApplicationTitle());
    TDialogAnswer answer = inner_->Show(spec);
    std::fprintf(stderr, "  answer: %d\n", answer.Button);
    if (!spec.ListItems.empty()) std::fprintf(stderr, "  selected: %d\n", answer.Selected);
    if (spec.Edit != TDialogEdit::None) PrintIndented("text: ", answer.Text);
    std::fflush(stderr);
    return answer;
  }

  bool ShowFont(TFontDialogSpec& spec) override {
    std::fprintf(stderr, "font dialog: %s\n", DialogTextToUTF8(spec.Caption).c_str());
    PrintIndented("face: ", spec.State.Name);
    std::fprintf(stderr, "  buttons: [%s] [%s]\n", DialogTextToUTF8(spec.ConfirmText).c_str(),
                 DialogTextToUTF8(spec.CancelText).c_str());
    std::fflush(stderr);
    bool confirmed = inner_->ShowFont(spec);
    std::fprintf(stderr, "  answer: %d\n", confirmed ? 1 : 0);
    std::fflush(stderr);
    return confirmed;
  }

 private:
  std::unique_ptr<TDialogHost> inner_;
};

}  // namespace

std::unique_ptr<TDialogHost> WithDialogTraceIfRequested(std::unique_ptr<TDialogHost> host) {
  if (!host || !DialogTraceRequested()) return host;
  auto traced = std::make_unique<TTraceDialogHost>(std::move(host));
  return traced;
}

}  // namespace vnrun
