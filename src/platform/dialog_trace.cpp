// The trace option: every dialog's caption, texts and buttons, and the
// answer, go to standard error in UTF-8 while another host shows it.
#include <cstdio>
#include <string>

#include "platform/dialog_host.h"

namespace vnrun {

namespace {

// Prints the label and the converted text as one line on standard error, indented two spaces;
// after each newline in the text it adds four spaces, so later lines sit indented below the first.
// For example, "a\nb" with the label "text: " gives "  text: a" and then "    b". An empty string
// prints nothing, so fields a dialog leaves empty leave no line.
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

// Hidden buttons are skipped. Visible captions are bracketed and joined by single spaces, as in
// "[OK] [Cancel]". A list with no visible button gives an empty string.
std::string ButtonList(const std::vector<TDialogButton>& buttons) {
  std::string out;
  for (const TDialogButton& b : buttons) {
    if (!b.Visible) continue;
    if (!out.empty()) out += ' ';
    out += '[' + DialogTextToUTF8(b.Caption) + ']';
  }
  return out;
}

// Multi-line text is cut to its first line, followed by the line count: "ab\ncd" gives "\"ab\" (2
// lines)". A trailing newline counts as a further line.
std::string OneLine(const std::string& sjis) {
  std::string text = DialogTextToUTF8(sjis);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (lines == 1) return '"' + text + '"';
  return '"' + text.substr(0, text.find('\n')) + "\" (" + std::to_string(lines) + " lines)";
}

// Kinds with no value, such as labels and buttons, give an empty string, which PrintControl then
// leaves off. A list or combo gives its index, the item if the index is in range, and the count:
// "1 \"b\" of 3", or "-1 of 3" with nothing selected.
std::string ControlValue(const TFormControl& c) {
  switch (c.Kind) {
    case TFormControlKind::ComboBox:
    case TFormControlKind::ListBox: {
      std::string v = std::to_string(c.ItemIndex);
      if (c.ItemIndex >= 0 && c.ItemIndex < static_cast<int>(c.Items.size())) v += ' ' + OneLine(c.Items[c.ItemIndex]);
      return v + " of " + std::to_string(c.Items.size());
    }
    case TFormControlKind::TrackBar:
      return std::to_string(c.Position) + '/' + std::to_string(c.Max);
    case TFormControlKind::CheckBox:
      return c.Checked ? "on" : "off";
    case TFormControlKind::Memo:
    case TFormControlKind::Edit:
      return OneLine(c.Text);
    case TFormControlKind::ColorButton: {
      char rgb[16];
      // Only the low 24 bits are shown, as six hex digits.
      std::snprintf(rgb, sizeof rgb, "#%06X", c.Color & 0xFFFFFF);
      return rgb;
    }
    case TFormControlKind::Image:
      return std::to_string(c.Image.Width) + 'x' + std::to_string(c.Image.Height);
    default:
      return {};
  }
}

// One line per control: name, kind, quoted caption if any, value after a colon, then hidden and
// disabled marks.
void PrintControl(const TFormControl& c) {
  std::string line = "    " + c.Name + ' ' + FormControlKindName(c.Kind);
  if (!c.Caption.empty()) line += ' ' + OneLine(c.Caption);
  std::string value = ControlValue(c);
  if (!value.empty()) line += ": " + value;
  if (!c.Visible) line += " (hidden)";
  if (!c.Enabled) line += " (disabled)";
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Every page with its controls; the page shown is marked with '*'.
void PrintForm(const TForm& form) {
  // ShownPage is -1 when no page is visible; then no page gets the '*' mark.
  int shown = form.ShownPage();
  for (size_t i = 0; i < form.Pages.size(); ++i) {
    const TFormPage& p = form.Pages[i];
    std::string line =
        std::string("  ") + (static_cast<int>(i) == shown ? "* " : "- ") + "page " + p.Name + ' ' + OneLine(p.Caption);
    if (!p.Visible) line += " (hidden)";
    if (!p.Enabled) line += " (disabled)";
    std::fprintf(stderr, "%s\n", line.c_str());
    for (const TFormControl& c : p.Controls) PrintControl(c);
  }
  // Controls outside any page follow the pages, under their own heading.
  if (!form.Controls.empty()) std::fprintf(stderr, "  below:\n");
  for (const TFormControl& c : form.Controls) PrintControl(c);
  if (form.TimerInterval > 0) std::fprintf(stderr, "  timer: %d ms\n", form.TimerInterval);
  if (!form.Focus.empty()) std::fprintf(stderr, "  focus: %s\n", form.Focus.c_str());
  std::fflush(stderr);
}

// Wraps another host: each dialog is logged, handed to the inner host to be shown, and its answer
// logged and returned unchanged.
class TTraceDialogHost : public TDialogHost {
 public:
  explicit TTraceDialogHost(std::unique_ptr<TDialogHost> inner) : inner_(std::move(inner)) {}

  // The host that shows the dialogs runs it.
  void SetWhileOpen(std::function<void()> work) override { inner_->SetWhileOpen(std::move(work)); }

  TDialogAnswer Show(const TDialogSpec& spec) override {
    std::fprintf(stderr, "dialog: %s\n", DialogTextToUTF8(spec.Caption).c_str());
    PrintIndented("text: ", spec.Text);
    PrintIndented("prompt: ", spec.Prompt);
    PrintIndented("hint: ", spec.Hint);
    // The edit text is printed only for a dialog that has an edit field.
    if (spec.Edit != TDialogEdit::None) PrintIndented("edit: ", spec.EditText);
    for (size_t i = 0; i < spec.ListItems.size(); ++i)
      PrintIndented(static_cast<int>(i) == spec.ListSelected ? "* " : "- ", spec.ListItems[i]);
    std::fprintf(stderr, "  buttons: %s\n", ButtonList(spec.Buttons).c_str());
    std::fflush(stderr);
    // Each show first copies this host's application title onto the inner host.
    inner_->SetApplicationTitle(ApplicationTitle());
    TDialogAnswer answer = inner_->Show(spec);
    std::fprintf(stderr, "  answer: %d\n", answer.Button);
    // The selection and the edited text are printed only when the dialog had a list or an edit
    // field.
    if (!spec.ListItems.empty()) std::fprintf(stderr, "  selected: %d\n", answer.Selected);
    if (spec.Edit != TDialogEdit::None) PrintIndented("text: ", answer.Text);
    std::fflush(stderr);
    return answer;
  }

  // The spec is passed on by reference, so whatever the inner host changes in it reaches the
  // caller; only the confirm flag is logged afterwards.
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

  // The form is printed once OnShow has filled it, and again as the player
  // left it, before OnClose may restore anything.
  TFormResult ShowForm(TForm& form) override {
    // The form's own callbacks are saved and wrapped. The show wrapper runs the original first, so
    // the listing shows the filled form. The close wrapper prints first, so the listing shows the
    // player's values before the original handler runs.
    auto onShow = form.OnShow;
    auto onClose = form.OnClose;
    // The wrappers capture the saved callbacks by reference, so they stay usable only while this
    // call runs.
    form.OnShow = [&onShow](TForm& f) {
      if (onShow) onShow(f);
      std::fprintf(stderr, "form: %s\n", DialogTextToUTF8(f.Caption).c_str());
      PrintForm(f);
    };
    form.OnClose = [&onClose](TForm& f) {
      std::fprintf(stderr, "form closes: %s (%s)\n", DialogTextToUTF8(f.Caption).c_str(), FormResultName(f.Result));
      PrintForm(f);
      if (onClose) onClose(f);
    };
    inner_->SetApplicationTitle(ApplicationTitle());
    TFormResult result = inner_->ShowForm(form);
    // The originals are moved back after the inner host returns, so the form keeps its own
    // callbacks and none of the wrappers.
    form.OnShow = std::move(onShow);
    form.OnClose = std::move(onClose);
    return result;
  }

 private:
  std::unique_ptr<TDialogHost> inner_;
};

}  // namespace

// A null host, or one with tracing not requested, comes back as it was. Otherwise this function
// takes ownership of the host and wraps it.
std::unique_ptr<TDialogHost> WithDialogTraceIfRequested(std::unique_ptr<TDialogHost> host) {
  if (!host || !DialogTraceRequested()) return host;
  auto traced = std::make_unique<TTraceDialogHost>(std::move(host));
  return traced;
}

}  // namespace vnrun
