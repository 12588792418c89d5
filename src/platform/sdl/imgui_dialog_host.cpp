#include "platform/sdl/imgui_dialog_host.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/sdl/dialog_font.h"
#include "platform/sdl/imgui_draw_cache.h"
#include "platform/sdl/imgui_parts.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_video_init.h"
#include "platform/sdl/x11_event_gate.h"
#include "platform/virtual_keys.h"

namespace vnrun {

namespace imgui {

std::string EncodeUTF8(unsigned c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

int FilterTypedChar(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter) return 0;
  auto* filter = static_cast<TEditFilter*>(data->UserData);
  std::string sjis = TypedCharToSJIS(EncodeUTF8(data->EventChar));
  if (sjis.empty()) return 1;
  if (data->EventChar == '\n' || data->EventChar == '\r' || data->EventChar == '\t') return 0;
  size_t now = TypedTextToSJIS(*filter->Text).size();
  return now + sjis.size() > filter->Limit ? 1 : 0;
}

TRect RectOfLastItem() {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return TRect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
}

bool EscapePressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

void BeginDialogWindow(TOpenDialog& d, const std::string& caption, bool top, bool fixedSize, int w, int h, bool* open,
                       bool fill) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  if (fill) {
    // The window's own frame carries the caption and the close box.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The window's background is the colour it is cleared to (OwnBackground):
    // the software renderer clears with a plain fill, where ImGui's own
    // background is a blend over every pixel redrawn.
    flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
    open = nullptr;
  } else {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A dialog never grows past the screen it is drawn on: on a small game
    // screen it scrolls rather than losing its edges.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), io.DisplaySize);
    if (fixedSize)
      ImGui::SetNextWindowSize(
          ImVec2(std::min(static_cast<float>(w), io.DisplaySize.x), std::min(static_cast<float>(h), io.DisplaySize.y)),
          ImGuiCond_Appearing);
    if (!fixedSize) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  if (top && d.Pass == 1) ImGui::SetNextWindowFocus();
  std::string title = caption + "###vnrun_dialog" + std::to_string(d.Id);
  ImGui::Begin(title.c_str(), open, flags);
  // Begin clips to the window's inside, less its title and scroll bars.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 a = list->GetClipRectMin(), b = list->GetClipRectMax();
  d.View =
      TRect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
  ImGui::BeginDisabled(!top);
}

void EndDialogWindow() {
  ImGui::EndDisabled();
  ImGui::End();
}

float FilledContentHeight() {
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y;
}

}  // namespace imgui

namespace {

constexpr float kFontPixels = 18.0f;
// Queued test steps wait until the dialog has settled (focus, layout).
constexpr int kSettlePasses = 3;
// ImGui needs a few frames after an input event or a change to show its
// result (a press, then its release; hover; a window taking its size), and
// one more after any frame that differed from the one before.
constexpr int kSettleFrames = 3;
constexpr int kFollowFrames = 2;
// A form's own window when the form gives no size.
constexpr int kOwnWidth = 560;
constexpr int kOwnHeight = 420;
// A question before the game window: its own window starts this size and
// grows to the wrapped text and the buttons.
constexpr int kQuestionWidth = 480;
constexpr int kQuestionHeight = 48;
// The own window's pump runs at least this often, whatever its gate sees.
constexpr uint64_t kOwnPumpAtLeastEveryMs = 50;

using namespace imgui;

struct TScancode {
  int VirtualKey;
  SDL_Scancode Code;
  SDL_Keycode Sym;
};
const TScancode kPushableKeys[] = {
    {vk::Return, SDL_SCANCODE_RETURN, SDLK_RETURN}, {vk::Escape, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
    {vk::Tab, SDL_SCANCODE_TAB, SDLK_TAB},          {vk::Back, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE},
    {vk::Space, SDL_SCANCODE_SPACE, SDLK_SPACE},    {vk::Left, SDL_SCANCODE_LEFT, SDLK_LEFT},
    {vk::Right, SDL_SCANCODE_RIGHT, SDLK_RIGHT},    {vk::Up, SDL_SCANCODE_UP, SDLK_UP},
    {vk::Down, SDL_SCANCODE_DOWN, SDLK_DOWN},       {vk::Delete, SDL_SCANCODE_DELETE, SDLK_DELETE},
    {vk::Home, SDL_SCANCODE_HOME, SDLK_HOME},       {vk::End, SDL_SCANCODE_END, SDLK_END},
};

class TQuestionDialog : public TOpenDialog {
 public:
  // fill: the dialog is a window of its own, which it fills, its text
  // wrapped at the window's edge.
  explicit TQuestionDialog(const TDialogSpec& spec, bool fill = false) : spec_(spec), fill_(fill) {
    captionU_ = DialogTextToUTF8(spec.Caption);
    textU_ = DialogTextToUTF8(spec.Text);
    promptU_ = DialogTextToUTF8(spec.Prompt);
    hintU_ = DialogTextToUTF8(spec.Hint);
    EditU = DialogTextToUTF8(spec.EditText);
    initialEditU_ = EditU;
    for (const TDialogButton& b : spec.Buttons) buttonU_.push_back(DialogTextToUTF8(b.Caption));
    for (const std::string& line : spec.ListItems) listU_.push_back(DialogTextToUTF8(line));
    selected_ = spec.ListSelected >= 0 && spec.ListSelected < static_cast<int>(listU_.size()) ? spec.ListSelected : -1;
    filter_.Text = &EditU;
    filter_.Limit = spec.EditLimit < 0 ? 0 : static_cast<size_t>(spec.EditLimit);
  }

  void Draw(bool top) override {
    bool memo = spec_.Edit == TDialogEdit::Memo;
    bool open = true;
    BeginDialogWindow(*this, captionU_, top, memo && spec_.Width > 0 && spec_.Height > 0, spec_.Width, spec_.Height,
                      &open, fill_);
    if (!open) CloseAsked = true;
    if (fill_) ImGui::PushTextWrapPos(0.0f);
    if (!textU_.empty()) ImGui::TextUnformatted(textU_.c_str());
    if (!promptU_.empty() && !memo) ImGui::TextUnformatted(promptU_.c_str());
    if (fill_) ImGui::PopTextWrapPos();
    if (spec_.Edit == TDialogEdit::Line) DrawLine(top);
    if (memo) DrawMemo();
    if (!listU_.empty()) DrawList();
    if (!hintU_.empty()) ImGui::TextDisabled("%s", hintU_.c_str());
    DrawButtons();
    if (top) {
      if (spec_.Edit == TDialogEdit::None) TestHotKeys();
      if (EscapePressed()) CloseAsked = true;
    }
    if (fill_) ContentHeight = FilledContentHeight();
    EndDialogWindow();
  }

  bool Settle() override {
    if (pressed_ >= 0) {
      int button = pressed_;
      pressed_ = -1;
      if (!Enabled(button)) return false;
      if (button == spec_.CopyButton) {
        SDL_SetClipboardText(EditU.c_str());
        return false;
      }
      std::string text = Text();
      if (spec_.Accept && !spec_.Accept(button, text)) return false;
      Answer = {button, text, selected_};
      return true;
    }
    if (CloseAsked) {
      Answer = {-1, Text(), selected_};
      return true;
    }
    return false;
  }

  TDialogAnswer Answer;

 private:
  std::string Text() const {
    if (EditU == initialEditU_) return spec_.EditText;
    std::string text = TypedTextToSJIS(EditU, filter_.Limit);
    if (spec_.Edit != TDialogEdit::Memo) return text;
    // The edit box breaks lines with LF; the engine's texts with CR LF.
    std::string lines;
    for (char c : text) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    return lines;
  }

  void DrawLine(bool top) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_EnterReturnsTrue;
    if (spec_.ReadOnly) flags |= ImGuiInputTextFlags_ReadOnly;
    if (top && Pass <= 2) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(std::max(360.0f, ImGui::CalcTextSize(textU_.c_str()).x));
    // Escape closes the dialog with the text as typed; the edit box would
    // otherwise take back what was typed since it got the focus.
    std::string before = EditU;
    if (ImGui::InputText("##edit", &EditU, flags, FilterTypedChar, &filter_) && spec_.EnterButton >= 0)
      pressed_ = spec_.EnterButton;
    if (top && EscapePressed()) EditU = std::move(before);
    if (ImGui::IsItemActive()) {
      ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      SDL_Rect r{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
                 static_cast<int>(b.y - a.y)};
      SDL_SetTextInputRect(&r);
    }
  }

  void DrawMemo() {
    if (!promptU_.empty()) ImGui::TextUnformatted(promptU_.c_str());
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter;
    if (spec_.ReadOnly) flags |= ImGuiInputTextFlags_ReadOnly;
    // A memo that cannot be changed looks like the buttons around it.
    ImGui::PushStyleColor(ImGuiCol_FrameBg,
                          ImGui::GetStyleColorVec4(spec_.ReadOnly ? ImGuiCol_Button : ImGuiCol_WindowBg));
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 size(avail.x, std::max(ImGui::GetFrameHeight() * 3, avail.y - ImGui::GetFrameHeightWithSpacing() - 8));
    std::string before = EditU;
    ImGui::InputTextMultiline("##memo", &EditU, size, flags, FilterTypedChar, &filter_);
    if (EscapePressed()) EditU = std::move(before);
    ImGui::PopStyleColor();
  }

  bool Enabled(int button) const { return !spec_.ButtonEnabled || spec_.ButtonEnabled(button, selected_); }

  void DrawList() {
    float width = 360.0f;
    for (const std::string& line : listU_) width = std::max(width, ImGui::CalcTextSize(line.c_str()).x + 24);
    float rows = static_cast<float>(std::min<size_t>(listU_.size(), 10));
    ImVec2 size(width, ImGui::GetTextLineHeightWithSpacing() * rows + ImGui::GetStyle().FramePadding.y * 2);
    LineRects.assign(listU_.size(), TRect{});
    if (!ImGui::BeginListBox("##list", size)) return;
    bool onLine = false;
    for (size_t i = 0; i < listU_.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(listU_[i].c_str(), selected_ == static_cast<int>(i))) selected_ = static_cast<int>(i);
      onLine = onLine || ImGui::IsItemHovered();
      if (ImGui::IsItemVisible()) LineRects[i] = RectOfLastItem();
      ImGui::PopID();
    }
    // A press in the box below the last line selects nothing.
    if (!onLine && ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) selected_ = -1;
    ImGui::EndListBox();
    ListRect = RectOfLastItem();
  }

  void DrawButtons() {
    Rects.assign(spec_.Buttons.size(), TRect{});
    bool first = true;
    float width = ImGui::GetWindowContentRegionMax().x;
    for (size_t i = 0; i < spec_.Buttons.size(); ++i) {
      const TDialogButton& b = spec_.Buttons[i];
      if (!b.Visible) continue;
      if (b.Left >= 0) {
        if (!first) ImGui::SameLine();
        ImGui::SetCursorPosX(static_cast<float>(b.Left));
      } else if (b.LeftFromRight >= 0) {
        if (!first) ImGui::SameLine();
        ImGui::SetCursorPosX(std::max(0.0f, width - static_cast<float>(b.LeftFromRight)));
      } else if (!first) {
        ImGui::SameLine();
      }
      first = false;
      std::string label = buttonU_[i] + "##button" + std::to_string(i);
      ImGui::BeginDisabled(!Enabled(static_cast<int>(i)));
      if (ImGui::Button(label.c_str(), ImVec2(std::max(96.0f, ImGui::CalcTextSize(buttonU_[i].c_str()).x + 24), 0)))
        pressed_ = static_cast<int>(i);
      ImGui::EndDisabled();
      if (static_cast<int>(i) == spec_.FocusButton) ImGui::SetItemDefaultFocus();
      Rects[i] = RectOfLastItem();
    }
  }

  void TestHotKeys() {
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < io.InputQueueCharacters.Size && pressed_ < 0; ++i) {
      std::string sjis = TypedCharToSJIS(EncodeUTF8(io.InputQueueCharacters[i]));
      if (!sjis.empty()) pressed_ = HotKeyButton(spec_, sjis);
    }
  }

  const TDialogSpec& spec_;
  const bool fill_;
  std::string captionU_, textU_, promptU_, hintU_, initialEditU_;
  std::vector<std::string> buttonU_, listU_;
  TEditFilter filter_;
  int pressed_ = -1;
  int selected_ = -1;
};

class TFontSlotDialog : public TOpenDialog {
 public:
  TFontSlotDialog(TFontDialogSpec& spec, SDL_Renderer* renderer) : spec_(spec), renderer_(renderer) {
    captionU_ = DialogTextToUTF8(spec.Caption);
    for (const std::string& n : spec.Names) namesU_.push_back(DialogTextToUTF8(n));
    for (const std::string& n : spec.QualityItems) qualityU_.push_back(DialogTextToUTF8(n));
    for (const std::string& n : spec.ThicknessItems) thicknessU_.push_back(DialogTextToUTF8(n));
    boldU_ = DialogTextToUTF8(spec.BoldLabel);
    shadowU_ = DialogTextToUTF8(spec.ShadowLabel);
    outlineU_ = DialogTextToUTF8(spec.OutlineLabel);
    colorU_ = DialogTextToUTF8(spec.ColorLabel);
    confirmU_ = DialogTextToUTF8(spec.ConfirmText);
    cancelU_ = DialogTextToUTF8(spec.CancelText);
    RefreshPreview();
  }
  ~TFontSlotDialog() override {
    if (preview_) SDL_DestroyTexture(preview_);
  }

  void Draw(bool top) override {
    bool open = true;
    BeginDialogWindow(*this, captionU_, top, false, 0, 0, &open);
    if (!open) CloseAsked = true;
    TFontDialogState& s = spec_.State;
    std::string nameU = DialogTextToUTF8(s.Name);
    ImGui::SetNextItemWidth(320);
    if (ImGui::BeginCombo("##face", nameU.c_str())) {
      for (size_t i = 0; i < namesU_.size(); ++i)
        if (ImGui::Selectable(namesU_[i].c_str(), namesU_[i] == nameU))
          Change([&](TFontDialogState& t) { t.Name = spec_.Names[i]; });
      ImGui::EndCombo();
    }
    bool styled = !spec_.StyleEnabled || spec_.StyleEnabled(s);
    ImGui::BeginDisabled(!styled);
    ComboOf("##quality", qualityU_, s.Quality, [](TFontDialogState& t, int v) { t.Quality = v; });
    CheckOf(boldU_, s.Bold, [](TFontDialogState& t, bool v) { t.Bold = v; });
    ImGui::SameLine();
    CheckOf(shadowU_, s.Shadow, [](TFontDialogState& t, bool v) { t.Shadow = v; });
    ImGui::SameLine();
    CheckOf(outlineU_, s.Outline, [](TFontDialogState& t, bool v) { t.Outline = v; });
    ComboOf("##thickness", thicknessU_, s.Thickness, [](TFontDialogState& t, int v) { t.Thickness = v; });
    ImVec4 swatch((s.Color >> 16 & 255) / 255.0f, (s.Color >> 8 & 255) / 255.0f, (s.Color & 255) / 255.0f, 1);
    ImGui::ColorButton("##color", swatch, ImGuiColorEditFlags_NoTooltip);
    ImGui::SameLine();
    if (ImGui::Button((colorU_ + "##pick").c_str())) {
      picked_[0] = swatch.x;
      picked_[1] = swatch.y;
      picked_[2] = swatch.z;
      ImGui::OpenPopup("##picker");
    }
    if (ImGui::BeginPopup("##picker")) {
      ImGui::ColorPicker3("##picker3", picked_, ImGuiColorEditFlags_NoSidePreview);
      if (ImGui::Button((confirmU_ + "##pickok").c_str(), ImVec2(96, 0))) {
        uint32_t rgb = static_cast<uint32_t>(picked_[0] * 255 + 0.5f) << 16 |
                       static_cast<uint32_t>(picked_[1] * 255 + 0.5f) << 8 |
                       static_cast<uint32_t>(picked_[2] * 255 + 0.5f);
        Change([&](TFontDialogState& t) { t.Color = rgb & 0xFFFFFF; });
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button((cancelU_ + "##pickcancel").c_str(), ImVec2(96, 0))) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    ImGui::EndDisabled();
    if (preview_)
      ImGui::Image(reinterpret_cast<ImTextureID>(preview_),
                   ImVec2(static_cast<float>(previewW_), static_cast<float>(previewH_)));
    Rects.assign(2, TRect{});
    if (ImGui::Button((confirmU_ + "##confirm").c_str(), ImVec2(120, 0))) pressed_ = 0;
    Rects[0] = RectOfLastItem();
    ImGui::SameLine();
    if (ImGui::Button((cancelU_ + "##cancel").c_str(), ImVec2(120, 0))) pressed_ = 1;
    Rects[1] = RectOfLastItem();
    if (top && EscapePressed() && !ImGui::IsPopupOpen("##picker")) CloseAsked = true;
    EndDialogWindow();
  }

  bool Settle() override {
    if (pending_) {
      spec_.State = *pending_;
      pending_.reset();
      if (spec_.Changed) spec_.Changed(spec_.State);
      RefreshPreview();
      Dirty = true;
    }
    if (pressed_ >= 0 || CloseAsked) {
      Confirmed = pressed_ == 0;
      return true;
    }
    return false;
  }

  bool Confirmed = false;

 private:
  template <class F>
  void Change(F edit) {
    TFontDialogState next = pending_ ? *pending_ : spec_.State;
    edit(next);
    pending_ = next;
  }

  template <class F>
  void ComboOf(const char* id, const std::vector<std::string>& items, int value, F set) {
    if (items.empty()) return;
    int v = std::clamp(value, 0, static_cast<int>(items.size()) - 1);
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo(id, items[v].c_str())) {
      for (size_t i = 0; i < items.size(); ++i)
        if (ImGui::Selectable(items[i].c_str(), static_cast<int>(i) == v))
          Change([&](TFontDialogState& t) { set(t, static_cast<int>(i)); });
      ImGui::EndCombo();
    }
  }

  template <class F>
  void CheckOf(const std::string& label, bool value, F set) {
    bool v = value;
    if (ImGui::Checkbox(label.c_str(), &v)) Change([&](TFontDialogState& t) { set(t, v); });
  }

  void RefreshPreview() {
    if (!spec_.Preview || !renderer_) return;
    TFontPreview p = spec_.Preview();
    if (p.Width < 1 || p.Height < 1 || p.Pixels.size() < static_cast<size_t>(p.Width) * p.Height) return;
    if (preview_ && (previewW_ != p.Width || previewH_ != p.Height)) {
      SDL_DestroyTexture(preview_);
      preview_ = nullptr;
    }
    if (!preview_) {
      preview_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.Width, p.Height);
      if (!preview_) return;
      SDL_SetTextureBlendMode(preview_, SDL_BLENDMODE_BLEND);
      previewW_ = p.Width;
      previewH_ = p.Height;
    }
    SDL_UpdateTexture(preview_, nullptr, p.Pixels.data(), p.Width * 4);
    FreshAll = true;
  }

  TFontDialogSpec& spec_;
  SDL_Renderer* renderer_;
  SDL_Texture* preview_ = nullptr;
  int previewW_ = 0, previewH_ = 0;
  std::string captionU_, boldU_, shadowU_, outlineU_, colorU_, confirmU_, cancelU_;
  std::vector<std::string> namesU_, qualityU_, thicknessU_;
  std::optional<TFontDialogState> pending_;
  float picked_[3] = {0, 0, 0};
  int pressed_ = -1;
};

}  // namespace

struct TImGuiDialogHost::TImpl {
  TSDLDisplay* Display = nullptr;
  ImGuiContext* Context = nullptr;
  bool Failed = false;  // ImGui could not start: fall back for good
  std::vector<TOpenDialog*> Stack;
  int NextId = 0;
  std::function<void(const TFrame&)> Observer;
  std::deque<std::function<void()>> Steps;
  bool HaveMouse = false;
  ImVec2 Mouse;
  // A form's own window, before the game window exists: it has its own
  // renderer and ImGui context, and dialogs opened meanwhile draw in it.
  SDL_Window* OwnWindow = nullptr;
  SDL_Renderer* OwnRenderer = nullptr;
  ImGuiContext* OwnContext = nullptr;
  ImGuiContext* SavedContext = nullptr;
  // SDL's wait and poll pump the X connection several times a pass, a few
  // reads of the socket each, though a form animated on its timer mostly
  // wakes to nothing but the tick: the own window sleeps on its connection
  // and pumps only when the gate sees something (or now and then).
  TX11EventGate OwnGate;
  uint64_t OwnPumpedAt = 0;
  // What the active window shows; the game window's is made when a dialog
  // first opens there, and the own window's lives as long as that window.
  std::unique_ptr<TDrawCache> GameCache, OwnCache;
  const SDL_Rect* Within = nullptr;  // what the overlay hook draws, while it draws
  bool QuitSeen = false;             // by the own window's pump, for a host without a display
  // Frames are built only while something can have changed: input came, a
  // dialog's state changed, a dialog opened or closed. Untouched, the loop
  // only sleeps until the next event or timer tick.
  int Unsettled = 0;  // frames still to build
  bool EventSeen = false;
  int64_t FramesBuilt = 0;
  int64_t StepFrame = -1;  // FramesBuilt when the last scripted step ran
  // ImGui's draw data is the last frame of the dialogs open now: images
  // whose pixels alone changed can be shown from it.
  bool ListsCurrent = false;
  // The host's work while a dialog is open (TDialogHost::RunWhileOpen).
  std::function<void()> WhileOpen;

  void Stir(int frames = kSettleFrames) { Unsettled = std::max(Unsettled, frames); }
  bool NeedFrame() const {
    if (Unsettled > 0) return true;
    // A held button may be dragging; an edit box blinks its cursor.
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantTextInput || ImGui::IsAnyMouseDown();
  }

  ~TImpl() {
    CloseOwn();
    Shutdown();
  }

  bool OwnActive() const { return OwnContext != nullptr; }
  bool QuitRequested() const { return QuitSeen || (Display && Display->QuitRequested()); }
  SDL_Window* ActiveWindow() const { return OwnActive() ? OwnWindow : Display ? Display->Window() : nullptr; }
  SDL_Renderer* ActiveRenderer() const { return OwnActive() ? OwnRenderer : Display ? Display->Renderer() : nullptr; }

  bool OpenOwn(const std::string& captionU, int width, int height) {
    if (!InitVideoSubsystem()) {
      std::fprintf(stderr, "vnrun: no window for the dialog: %s\n", SDL_GetError());
      return false;
    }
    // With no display to reach SDL falls back to drivers whose windows no
    // one sees: a dialog there would wait for ever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      std::fprintf(stderr, "vnrun: no window for the dialog: no display\n");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    OwnWindow = SDL_CreateWindow(captionU.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_SHOWN);
    // A form window changes little between presents: SDL's software renderer
    // on the window's own shared-memory pixels redraws and sends only that,
    // where a GL renderer (a software one, often, for a window this early)
    // draws and swaps the whole window every time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (OwnWindow) OwnRenderer = SDL_CreateRenderer(OwnWindow, -1, SDL_RENDERER_SOFTWARE);
    if (OwnWindow && !OwnRenderer) OwnRenderer = SDL_CreateRenderer(OwnWindow, -1, 0);
    if (!OwnRenderer) {
      std::fprintf(stderr, "vnrun: no window for the dialog: %s\n", SDL_GetError());
      if (OwnWindow) SDL_DestroyWindow(OwnWindow);
      OwnWindow = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    SavedContext = ImGui::GetCurrentContext();
    OwnContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(OwnContext);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    LoadFont();
    ImGui_ImplSDL2_InitForSDLRenderer(OwnWindow);
    ImGui_ImplSDLRenderer_Init(OwnRenderer);
    OwnCache = std::make_unique<TDrawCache>(OwnRenderer);
    OwnGate.Bind(OwnWindow);
    OwnPumpedAt = 0;
    HaveMouse = false;
    return true;
  }

  void CloseOwn() {
    if (!OwnContext) return;
    OwnCache.reset();
    OwnGate = TX11EventGate();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(OwnContext);
    OwnContext = nullptr;
    ImGui::SetCurrentContext(SavedContext);
    SavedContext = nullptr;
    SDL_DestroyRenderer(OwnRenderer);
    SDL_DestroyWindow(OwnWindow);
    OwnRenderer = nullptr;
    OwnWindow = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    HaveMouse = false;
  }

  bool Ready() {
    if (Context) return true;
    if (Failed || !Display || !Display->Renderer() || !Display->IsSetUp()) return false;
    IMGUI_CHECKVERSION();
    Context = ImGui::CreateContext();
    ImGui::SetCurrentContext(Context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    LoadFont();
    if (!ImGui_ImplSDL2_InitForSDLRenderer(Display->Window()) || !ImGui_ImplSDLRenderer_Init(Display->Renderer())) {
      std::fprintf(stderr, "vnrun: the dialogs cannot draw in the window; falling back to message boxes\n");
      ImGui::DestroyContext(Context);
      Context = nullptr;
      Failed = true;
      return false;
    }
    return true;
  }

  // The dialog face is loaded once, with the Japanese glyphs, and its file
  // data dropped once the atlas is built.
  void LoadFont() {
    ImGuiIO& io = ImGui::GetIO();
    auto file = FindDialogFont();
    if (file) {
      ImFontConfig config;
      config.FontNo = file->Index;
      config.OversampleH = 1;
      if (io.Fonts->AddFontFromFileTTF(file->Path.c_str(), kFontPixels, &config, io.Fonts->GetGlyphRangesJapanese()))
        if (io.Fonts->Build()) {
          io.Fonts->ClearInputData();
          return;
        }
      io.Fonts->Clear();
    }
    std::fprintf(stderr, "vnrun: no Japanese font found for the dialogs\n");
    io.Fonts->AddFontDefault();
  }

  void Shutdown() {
    if (!Context) return;
    GameCache.reset();
    ImGui::SetCurrentContext(Context);
    if (Display) {
      Display->SetOverlayHook(nullptr);
      Display->SetRawEventHook(nullptr);
    }
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(Context);
    Context = nullptr;
  }

  void Hook() {
    Display->SetOverlayHook([this] { RenderDrawDataWithin(ImGui::GetDrawData(), Within); });
    if (!GameCache) GameCache = std::make_unique<TDrawCache>(Display->Renderer());
    // The game window was drawn without the dialogs meanwhile.
    GameCache->Forget();
    // Input goes to the dialogs only; window events still reach the display
    // (a lost device is rebuilt there) and come back through PollEvent.
    Display->SetRawEventHook([this](const SDL_Event& e) {
      EventSeen = true;
      if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET)
        GameCache->Forget();
      switch (e.type) {
        case SDL_MOUSEMOTION:
          HaveMouse = true;
          Mouse = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
          return true;
        case SDL_MOUSEBUTTONDOWN:
          HaveMouse = true;
          Mouse = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
          ImGui_ImplSDL2_ProcessEvent(&e);
          return true;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
          ImGui_ImplSDL2_ProcessEvent(&e);
          return true;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_LEAVE) HaveMouse = false;
          ImGui_ImplSDL2_ProcessEvent(&e);
          return false;
        default:
          return false;
      }
    });
  }

  void Unhook() {
    Display->SetOverlayHook(nullptr);
    Display->SetRawEventHook(nullptr);
  }

  void Run(TOpenDialog& d) {
    d.Id = ++NextId;
    const bool own = OwnActive();
    if (Stack.empty()) {
      if (!own) Hook();
      SDL_StartTextInput();
    }
    Stack.push_back(&d);
    ListsCurrent = false;
    Stir();
    for (;;) {
      ++d.Pass;
      if (Observer) {
        TFrame f{d.Pass,
                 static_cast<int>(Stack.size()),
                 d.Rects,
                 d.EditU,
                 d.ListRect,
                 d.LineRects,
                 d.Named,
                 d.View,
                 ActiveWindow() ? SDL_GetWindowID(ActiveWindow()) : 0,
                 FramesBuilt};
        Observer(f);
      }
      // A scripted step waits until what the last one pushed has been taken
      // from the queue and drawn: a key's press and release met in one frame
      // would never be seen pressed.
      if (d.Pass > kSettlePasses && !Steps.empty() && FramesBuilt > StepFrame &&
          !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step();
        StepFrame = FramesBuilt;
        Stir();
      }
      int wait = d.WaitMs();
      if (Unsettled > 0 || NeedFrame() || !Steps.empty()) wait = std::min(wait, kWaitMs);
      if (!own || !OwnGate.Bound())
        SDL_WaitEventTimeout(nullptr, wait);
      else if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))  // a pushed event is no reason to sleep
        OwnGate.Wait(wait);
      if (own ? OwnPumpWanted() && PumpOwn(d) : PumpGame(d)) Stir();
      // The game window's frame loop stands still meanwhile; what it serves
      // besides frames is served here, after the pump, so that it sees the
      // window as the events just left it. A window of our own comes before
      // the game window and has nothing to serve.
      if (!own && WhileOpen) WhileOpen();
      if (NeedFrame() || (ImagesChanged() && !ShowImages())) {
        if (Frame()) Stir(kFollowFrames);
        if (Unsettled > 0) --Unsettled;
        if (own && Stack.size() == 1) FitOwn(d.ContentHeight);
      }
      // A termination signal closes each dialog as its close box would, the
      // ones under it as their loops come back, and any opened on the way
      // out at once; the frame loop then ends the program.
      if (QuitRequested()) d.CloseAsked = true;
      const bool done = d.Settle();
      // A change of state needs one frame; one that moves things gets its
      // follow-up frames as any changed frame does.
      if (d.Dirty) Stir(1);
      d.Dirty = false;
      if (done) break;
    }
    Stack.pop_back();
    ListsCurrent = false;
    // What was under the dialog shows again.
    Stir();
    if (Stack.empty() && !own) Unhook();
  }

  bool PumpGame(TOpenDialog& d) {
    EventSeen = false;
    TWindowEvent ev;
    while (Display->PollEvent(ev)) {
      EventSeen = true;
      if (ev.Kind == TWindowEventKind::Close) d.CloseAsked = true;
    }
    return EventSeen;
  }

  // The own window grows to its form's content, never past the desktop, so
  // that the form shows whole without a scroll bar.
  void FitOwn(float content) {
    if (content <= 0) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(OwnWindow, &w, &h);
    int want = static_cast<int>(std::ceil(content));
    // The desktop's bounds are a round trip to the window system: asked
    // only when the window would grow.
    if (want <= h) return;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(OwnWindow)), &usable) == 0 && usable.h > 0)
      want = std::min(want, usable.h);
    if (want <= h) return;
    SDL_SetWindowSize(OwnWindow, w, want);
    SDL_SetWindowPosition(OwnWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    OwnCache->Forget();
    Stir();
  }

  bool OwnPumpWanted() const {
    if (!OwnGate.Bound() || SDL_GetTicks64() - OwnPumpedAt >= kOwnPumpAtLeastEveryMs) return true;
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || !OwnGate.Quiet();
  }

  bool PumpOwn(TOpenDialog& d) {
    const uint32_t id = SDL_GetWindowID(OwnWindow);
    bool seen = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      seen = true;
      if (e.type == SDL_QUIT) {
        // The window's own pump takes what the display's would have.
        if (Display) Display->RequestQuit();
        QuitSeen = true;
        continue;
      }
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == id) {
        d.CloseAsked = true;
        continue;
      }
      if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN) {
        HaveMouse = true;
        Mouse = e.type == SDL_MOUSEMOTION ? ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))
                                          : ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEMOTION) continue;
      }
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) HaveMouse = false;
      if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET)
        OwnCache->Forget();
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    OwnGate.Pumped();
    OwnPumpedAt = SDL_GetTicks64();
    return seen;
  }

  bool ImagesChanged() const {
    return std::any_of(Stack.begin(), Stack.end(), [](const TOpenDialog* open) { return open->ImagesChanged; });
  }

  // The images' new pixels drawn from the last frame's lists, where they
  // changed: an animation on a timer costs its changed rectangle, not a
  // frame of every control. False when a frame must be built to show them.
  bool ShowImages() {
    if (!ListsCurrent || !ImGui::GetDrawData()) return false;
    for (TOpenDialog* open : Stack)
      if (open->ImagesChanged && !open->TakeImages()) return false;
    std::vector<TRect> fresh, covers;
    bool all = false;
    TakeFresh(fresh, all);
    for (const TOpenDialog* open : Stack) covers.insert(covers.end(), open->Covers.begin(), open->Covers.end());
    ActiveCache().ShowImages(fresh, all, Composer(ImGui::GetDrawData(), std::move(covers)));
    return true;
  }

  // What the dialogs noted changed in their images, and the note cleared.
  void TakeFresh(std::vector<TRect>& fresh, bool& all) {
    for (TOpenDialog* open : Stack) {
      fresh.insert(fresh.end(), open->FreshImages.begin(), open->FreshImages.end());
      all = all || open->FreshAll;
      open->FreshImages.clear();
      open->FreshAll = false;
      open->ImagesChanged = false;
    }
  }

  TDrawCache& ActiveCache() { return OwnActive() ? *OwnCache : *GameCache; }

  // Draws what the active window shows, with these lists. covers: the open
  // dialogs' Covers, given only when the lists are the frame that noted them.
  TCompose Composer(ImDrawData* data, std::vector<TRect> covers = {}) {
    if (!OwnActive()) {
      return [this](const SDL_Rect* within) {
        Within = within;
        if (!Display->Draw()) GameCache->Forget();
        Within = nullptr;
      };
    }
    return [this, data, covers = std::move(covers)](const SDL_Rect* within) {
      const auto covered = [&covers](const SDL_Rect& r) {
        return std::any_of(covers.begin(), covers.end(), [&r](const TRect& c) {
          return r.x >= c.X && r.y >= c.Y && r.x + r.w <= c.X + c.W && r.y + r.h <= c.Y + c.H;
        });
      };
      if (within && covered(*within)) {
        RenderDrawDataWithin(data, within);
        return;
      }
      // The window background over black, as ImGui would have blended it.
      const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
      const auto over = [&bg](float c) { return static_cast<Uint8>(std::clamp(c * bg.w, 0.0f, 1.0f) * 255 + 0.5f); };
      SDL_SetRenderDrawBlendMode(OwnRenderer, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(OwnRenderer, over(bg.x), over(bg.y), over(bg.z), 255);
      if (within)
        SDL_RenderFillRect(OwnRenderer, within);
      else
        SDL_RenderClear(OwnRenderer);
      RenderDrawDataWithin(data, within);
    };
  }

  // Builds and shows one ImGui frame; answers whether its draw lists differed
  // from the last frame's.
  bool Frame() {
    ++FramesBuilt;
    ListsCurrent = true;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The backend asks the X server for the pointer and subtracts the
    // window's position, which is stale without a window manager; the
    // window's own motion events place the pointer exactly.
    if (HaveMouse) io.MousePos = Mouse;
    ImGui::NewFrame();
    // The frozen game frame stays visible, dimmed, under the dialogs.
    if (!OwnActive())
      ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, 96));
    for (TOpenDialog* open : Stack) open->Draw(open == Stack.back());
    ImGui::Render();
    std::vector<TRect> fresh;
    bool all = false;
    TakeFresh(fresh, all);
    ImDrawData* data = ImGui::GetDrawData();
    return ActiveCache().Show(data, fresh, all, Composer(data));
  }

  void Push(SDL_Event e) {
    if (SDL_Window* window = ActiveWindow()) {
      uint32_t id = SDL_GetWindowID(window);
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = id;
      if (e.type == SDL_TEXTINPUT) e.text.windowID = id;
      if (e.type == SDL_MOUSEMOTION) e.motion.windowID = id;
      if (e.type == SDL_MOUSEWHEEL) e.wheel.windowID = id;
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) e.button.windowID = id;
    }
    SDL_PushEvent(&e);
  }
};

namespace {

void PrintFallback(const TDialogSpec& spec) {
  std::string line = "vnrun: " + DialogTextToUTF8(spec.Caption);
  if (!spec.Text.empty()) line += ": " + DialogTextToUTF8(spec.Text);
  std::fprintf(stderr, "%s\n", line.c_str());
}

// When no window of ours can draw: SDL's own message box for questions; an
// edit dialog cannot be shown and counts as closed.
TDialogAnswer FallbackShow(const TDialogSpec& spec, SDL_Window* parent) {
  if (spec.Edit != TDialogEdit::None) return {-1, spec.EditText};
  std::string caption = DialogTextToUTF8(spec.Caption), text = DialogTextToUTF8(spec.Text);
  std::vector<std::string> labels;
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (const TDialogButton& b : spec.Buttons) labels.push_back(DialogTextToUTF8(b.Caption));
  for (size_t i = 0; i < spec.Buttons.size(); ++i)
    if (spec.Buttons[i].Visible) buttons.push_back({0, static_cast<int>(i), labels[i].c_str()});
  SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                         parent,
                         caption.c_str(),
                         text.c_str(),
                         static_cast<int>(buttons.size()),
                         buttons.data(),
                         nullptr};
  for (;;) {
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return {-1, spec.EditText};
    if (chosen < 0 || chosen == spec.CopyButton) return {-1, spec.EditText};
    if (spec.Accept && !spec.Accept(chosen, spec.EditText)) continue;
    return {chosen, spec.EditText};
  }
}

}  // namespace

std::unique_ptr<TDialogHost> CreateWindowDialogHost(TSDLDisplay* display) {
  return WithDialogTraceIfRequested(std::make_unique<TImGuiDialogHost>(display));
}

TImGuiDialogHost::TImGuiDialogHost(TSDLDisplay* display) : impl_(std::make_unique<TImpl>()) {
  impl_->Display = display;
  impl_->WhileOpen = [this] { RunWhileOpen(); };
  // The input method draws its own candidate window beside the edit box.
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
}

TImGuiDialogHost::~TImGuiDialogHost() = default;

TDialogAnswer TImGuiDialogHost::Show(const TDialogSpec& spec) {
  if (impl_->OwnActive() || impl_->Ready()) {
    TQuestionDialog dialog(spec);
    impl_->Run(dialog);
    return dialog.Answer;
  }
  // Before the game window, e.g. a start-up error: a window of our own, as
  // the start-up menu has. SDL's message box would draw the text with the X
  // server's core fonts, which show Japanese as mojibake, and would not see
  // a termination signal. The line on standard error serves a player who
  // started the game from a terminal.
  PrintFallback(spec);
  const std::string captionU = DialogTextToUTF8(spec.Caption.empty() ? ApplicationTitle() : spec.Caption);
  if (!impl_->OpenOwn(captionU, kQuestionWidth, kQuestionHeight))
    return FallbackShow(spec, impl_->Display ? impl_->Display->Window() : nullptr);
  TDialogAnswer answer;
  {
    TQuestionDialog dialog(spec, true);
    impl_->Run(dialog);
    answer = dialog.Answer;
  }
  impl_->CloseOwn();
  return answer;
}

bool TImGuiDialogHost::ShowFont(TFontDialogSpec& spec) {
  if (!impl_->OwnActive() && !impl_->Ready()) {
    std::fprintf(stderr, "vnrun: %s: the font dialog needs the game window\n", DialogTextToUTF8(spec.Caption).c_str());
    return false;
  }
  TFontSlotDialog dialog(spec, impl_->ActiveRenderer());
  impl_->Run(dialog);
  return dialog.Confirmed;
}

TFormResult TImGuiDialogHost::ShowForm(TForm& form) {
  auto clipboard = [](const std::string& sjis) { SDL_SetClipboardText(DialogTextToUTF8(sjis).c_str()); };
  // In the game window, or over a form that has a window of its own.
  if (impl_->OwnActive() || impl_->Ready()) {
    auto dialog = MakeFormDialog(form, impl_->ActiveRenderer(), false);
    form.BeginShow(clipboard);
    if (!form.Closing()) impl_->Run(*dialog);
    form.EndShow();
    return form.Result;
  }
  std::string captionU = DialogTextToUTF8(form.Caption.empty() ? ApplicationTitle() : form.Caption);
  if (!impl_->OpenOwn(captionU, form.Width > 0 ? form.Width : kOwnWidth, form.Height > 0 ? form.Height : kOwnHeight)) {
    form.BeginShow(nullptr);
    form.ActCloseBox();
    form.EndShow();
    return form.Result;
  }
  {
    // Its textures go before the renderer they belong to.
    auto dialog = MakeFormDialog(form, impl_->OwnRenderer, true);
    form.BeginShow(clipboard);
    if (!form.Closing()) impl_->Run(*dialog);
    form.EndShow();
  }
  impl_->CloseOwn();
  return form.Result;
}

void TImGuiDialogHost::SetFrameObserver(std::function<void(const TFrame&)> observer) {
  impl_->Observer = std::move(observer);
}

void TImGuiDialogHost::PushKey(int virtualKey) {
  for (const TScancode& k : kPushableKeys) {
    if (k.VirtualKey != virtualKey) continue;
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
      impl_->Steps.push_back([this, k, type] {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = k.Code;
        e.key.keysym.sym = k.Sym;
        impl_->Push(e);
      });
    return;
  }
}

void TImGuiDialogHost::PushText(const std::string& utf8) {
  impl_->Steps.push_back([this, utf8] {
    // One event holds up to 31 bytes; cut only between characters.
    size_t i = 0;
    while (i < utf8.size()) {
      size_t n = 0;
      while (i + n < utf8.size()) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(utf8[i + n]);
        if (c >= 0xF0)
          len = 4;
        else if (c >= 0xE0)
          len = 3;
        else if (c >= 0xC0)
          len = 2;
        if (n + len > sizeof(SDL_TextInputEvent::text) - 1) break;
        n += len;
      }
      if (n == 0) break;
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      std::memcpy(e.text.text, utf8.data() + i, std::min(n, utf8.size() - i));
      impl_->Push(e);
      i += n;
    }
  });
}

void TImGuiDialogHost::PushWheel(int x, int y, int steps) {
  impl_->Steps.push_back([this, x, y, steps] {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    impl_->Push(e);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = steps;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    impl_->Push(w);
  });
}

void TImGuiDialogHost::PushClick(int x, int y) {
  impl_->Steps.push_back([this, x, y] {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    impl_->Push(e);
  });
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
    impl_->Steps.push_back([this, x, y, type] {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      impl_->Push(e);
    });
}

}  // namespace vnrun
