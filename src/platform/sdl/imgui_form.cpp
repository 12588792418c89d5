// A form drawn with ImGui. The form's values are read afresh every frame, so
// a change its callbacks make shows in the next frame. What the player does
// during a frame is only noted; the acts run after the frame (Settle), where
// a callback may open another dialog over the form.
#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "platform/sdl/imgui_parts.h"

namespace vnrun::imgui {

namespace {

// CR LF for the engine, LF for the edit box.
std::string ToEngineLines(const std::string& sjis) {
  std::string lines;
  for (char c : sjis) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

class TFormDialog : public TOpenDialog {
 public:
  TFormDialog(TForm& form, SDL_Renderer* renderer, bool fill) : form_(form), renderer_(renderer), fill_(fill) {
    last_ = SDL_GetTicks64();
    shown_ = form_.LayoutFingerprint();
  }
  ~TFormDialog() override {
    for (auto& [control, texture] : textures_)
      if (texture.Texture) SDL_DestroyTexture(texture.Texture);
  }

  void Draw(bool top) override {
    bool open = true;
    BeginDialogWindow(*this, U(form_.Caption), top, form_.Width > 0 && form_.Height > 0, form_.Width, form_.Height,
                      &open, fill_);
    if (!open) CloseAsked = true;
    Named.clear();
    for (auto& [control, texture] : textures_) texture.Drawn = false;
    Covers.clear();
    if (!form_.Pages.empty()) DrawPages();
    for (TFormControl& c : form_.Controls) DrawControl(c);
    if (top && EscapePressed() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) CloseAsked = true;
    if (fill_) ContentHeight = FilledContentHeight();
    EndDialogWindow();
  }

  bool Settle() override {
    const int64_t passed = static_cast<int64_t>(SDL_GetTicks64() - last_);
    for (auto& act : acts_) {
      if (form_.Closing()) break;
      act();
    }
    acts_.clear();
    // A late timer fires once, not once per interval missed, and the time a
    // dialog opened by a callback was up does not count.
    if (form_.TimerInterval > 0) form_.ActElapse(std::min<int64_t>(passed, form_.TimerInterval));
    last_ = SDL_GetTicks64();
    if (CloseAsked) form_.ActCloseBox();
    // The timer and the acts' callbacks may have changed anything in the
    // form; new pixels of an image change nothing else.
    const uint64_t now = form_.LayoutFingerprint();
    if (now != shown_) {
      shown_ = now;
      Dirty = true;
    }
    for (const auto& [control, texture] : textures_)
      if (texture.Drawn && texture.Version != control->ImageVersion) ImagesChanged = true;
    return form_.Closing();
  }

  bool TakeImages() override {
    for (auto& [control, t] : textures_) {
      if (!t.Drawn || t.Version == control->ImageVersion) continue;
      const TFormImage& img = control->Image;
      // The last frame's lists draw this texture at this size.
      if (!t.Texture || !Drawable(img) || img.Width != t.Width || img.Height != t.Height) return false;
      const TFormRect fresh = Upload(t, img, control->TakeImageChange());
      t.Version = control->ImageVersion;
      SDL_SetTextureBlendMode(t.Texture, img.Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      NoteFresh(t.Item, fresh, img);
    }
    return true;
  }

  int WaitMs() const override {
    if (form_.TimerInterval <= 0) return kIdleWaitMs;
    // Until the timer's next tick, counting the time since the last pass.
    const int64_t since = static_cast<int64_t>(SDL_GetTicks64() - last_);
    return static_cast<int>(std::clamp<int64_t>(form_.TimerDue() - since, 1, form_.TimerInterval));
  }

 private:
  struct TTexture {
    SDL_Texture* Texture = nullptr;
    int Version = -1;
    int Width = 0, Height = 0;
    std::vector<uint32_t> Shown;  // what the texture holds
    bool Fresh = true;            // made and not yet filled: upload even pixels that match Shown
    bool Drawn = false;           // in the last frame, at Item
    TRect Item;
  };
  struct TEditState {
    std::string Seen;  // the Shift-JIS text last shown
    std::string U;     // what the edit box holds
    TEditFilter Filter;
  };

  // Shift-JIS to UTF-8, remembered: most texts stay the same frame after frame.
  const std::string& U(const std::string& sjis) {
    auto it = utf8_.find(sjis);
    if (it == utf8_.end()) {
      if (utf8_.size() > 4096) utf8_.clear();
      it = utf8_.emplace(sjis, DialogTextToUTF8(sjis)).first;
    }
    return it->second;
  }

  std::string Id(const TFormControl& c) { return "##" + c.Name; }

  void Note(const std::string& name) { Named.emplace_back(name, RectOfLastItem()); }

  void DrawPages() {
    // A page the code chose (or the first one) is brought forward, which the
    // tab bar does a frame or two later; until it has arrived, the tab the bar
    // shows is no choice of the player's.
    int shown = form_.ShownPage();
    if (shown != lastShown_) {
      lastShown_ = shown;
      wanted_ = shown;
      wantedFrames_ = 0;
    }
    if (wanted_ >= 0 && ++wantedFrames_ > 4) wanted_ = -1;
    if (!ImGui::BeginTabBar("##pages")) return;
    for (size_t i = 0; i < form_.Pages.size(); ++i) {
      TFormPage& page = form_.Pages[i];
      if (!page.Visible) continue;
      const int index = static_cast<int>(i);
      ImGuiTabItemFlags flags = index == wanted_ ? ImGuiTabItemFlags_SetSelected : 0;
      bool selected = ImGui::BeginTabItem((U(page.Caption) + "###page" + page.Name).c_str(), nullptr, flags);
      Note("page:" + page.Name);
      if (!selected) continue;
      if (index == wanted_) wanted_ = -1;
      if (wanted_ < 0 && index != shown) acts_.push_back([this, index] { form_.ActSelectPage(index); });
      ImGui::BeginDisabled(!page.Enabled);
      for (TFormControl& c : page.Controls) DrawControl(c);
      ImGui::EndDisabled();
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }

  void DrawControl(TFormControl& c) {
    if (!c.Visible) return;
    if (c.SameLine) ImGui::SameLine();
    ImGui::BeginDisabled(!c.Enabled);
    if (c.Width > 0) ImGui::SetNextItemWidth(static_cast<float>(c.Width));
    TFormControl* p = &c;
    switch (c.Kind) {
      case TFormControlKind::Label:
        ImGui::TextUnformatted(U(c.Caption).c_str());
        break;
      case TFormControlKind::ComboBox:
        DrawCombo(c);
        break;
      case TFormControlKind::TrackBar: {
        int v = std::clamp(c.Position, 0, std::max(0, c.Max));
        if (ImGui::SliderInt(Id(c).c_str(), &v, 0, std::max(0, c.Max)))
          acts_.push_back([this, p, v] { form_.ActSlide(*p, v); });
        break;
      }
      case TFormControlKind::CheckBox: {
        bool v = c.Checked;
        if (ImGui::Checkbox((U(c.Caption) + Id(c)).c_str(), &v))
          acts_.push_back([this, p, v] { form_.ActTick(*p, v); });
        break;
      }
      case TFormControlKind::Button: {
        const std::string& label = U(c.Caption);
        ImVec2 size(
            c.Width > 0 ? static_cast<float>(c.Width) : std::max(96.0f, ImGui::CalcTextSize(label.c_str()).x + 24), 0);
        bool pressed = ImGui::Button((label + Id(c)).c_str(), size);
        if (c.Name == form_.Focus) ImGui::SetItemDefaultFocus();
        // ImGui's navigation presses with Space only once the player has
        // moved by keyboard; a focused button takes Enter and Space at once.
        if (!pressed && ImGui::IsItemFocused() &&
            (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)))
          pressed = true;
        if (pressed) acts_.push_back([this, p] { form_.ActPress(*p); });
        break;
      }
      case TFormControlKind::Image:
        DrawImage(c);
        break;
      case TFormControlKind::Memo:
      case TFormControlKind::Edit:
        DrawEdit(c);
        break;
      case TFormControlKind::ColorButton:
        DrawColor(c);
        break;
      case TFormControlKind::ListBox:
        DrawList(c);
        break;
    }
    ImGui::EndDisabled();
    if (c.Kind != TFormControlKind::ColorButton) Note(c.Name);
  }

  void DrawCombo(TFormControl& c) {
    const int n = static_cast<int>(c.Items.size());
    std::string preview = c.ItemIndex >= 0 && c.ItemIndex < n ? U(c.Items[c.ItemIndex]) : std::string();
    if (c.Width <= 0) ImGui::SetNextItemWidth(200);
    if (!ImGui::BeginCombo(Id(c).c_str(), preview.c_str())) return;
    TFormControl* p = &c;
    for (int i = 0; i < n; ++i) {
      ImGui::PushID(i);
      if (ImGui::Selectable(U(c.Items[i]).c_str(), i == c.ItemIndex))
        acts_.push_back([this, p, i] { form_.ActChoose(*p, i); });
      Note(c.Name + "#" + std::to_string(i));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  void DrawList(TFormControl& c) {
    float width = c.Width > 0 ? static_cast<float>(c.Width) : 320.0f;
    float height = c.Height > 0 ? static_cast<float>(c.Height) : ImGui::GetTextLineHeightWithSpacing() * 8;
    if (!ImGui::BeginListBox(Id(c).c_str(), ImVec2(width, height))) return;
    TFormControl* p = &c;
    for (int i = 0; i < static_cast<int>(c.Items.size()); ++i) {
      ImGui::PushID(i);
      if (ImGui::Selectable(U(c.Items[i]).c_str(), i == c.ItemIndex, ImGuiSelectableFlags_AllowDoubleClick)) {
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
          acts_.push_back([this, p, i] { form_.ActDoubleClick(*p, i); });
        else
          acts_.push_back([this, p, i] { form_.ActChoose(*p, i); });
      }
      Note(c.Name + "#" + std::to_string(i));
      ImGui::PopID();
    }
    ImGui::EndListBox();
  }

  void DrawEdit(TFormControl& c) {
    TEditState& e = edits_[&c];
    if (e.Seen != c.Text || e.Filter.Text == nullptr) {
      e.Seen = c.Text;
      e.U = DialogTextToUTF8(c.Text);
      e.Filter.Text = &e.U;
    }
    e.Filter.Limit = c.MaxLength < 0 ? 0 : static_cast<size_t>(c.MaxLength);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter;
    if (c.ReadOnly) flags |= ImGuiInputTextFlags_ReadOnly;
    bool enter = false;
    // With Enter reported, a change is seen by comparing the text.
    std::string before = e.U;
    if (c.Kind == TFormControlKind::Memo) {
      ImVec2 size(c.Width > 0 ? static_cast<float>(c.Width) : -FLT_MIN,
                  c.Height > 0 ? static_cast<float>(c.Height) : ImGui::GetTextLineHeight() * 10);
      ImGui::InputTextMultiline(Id(c).c_str(), &e.U, size, flags, FilterTypedChar, &e.Filter);
    } else {
      if (c.Width <= 0) ImGui::SetNextItemWidth(320);
      enter = ImGui::InputText(Id(c).c_str(), &e.U, flags | ImGuiInputTextFlags_EnterReturnsTrue, FilterTypedChar,
                               &e.Filter);
    }
    TFormControl* p = &c;
    if (e.U != before && !c.ReadOnly) {
      std::string sjis = TypedTextToSJIS(e.U, e.Filter.Limit);
      if (c.Kind == TFormControlKind::Memo) sjis = ToEngineLines(sjis);
      // What the player typed is the text now; the act only tells the form.
      e.Seen = sjis;
      acts_.push_back([this, p, sjis] { form_.ActEdit(*p, sjis); });
    }
    if (enter) acts_.push_back([this, p] { form_.ActEnter(*p); });
  }

  void DrawColor(TFormControl& c) {
    ImVec4 swatch((c.Color >> 16 & 255) / 255.0f, (c.Color >> 8 & 255) / 255.0f, (c.Color & 255) / 255.0f, 1);
    std::string popup = "##picker" + c.Name;
    if (ImGui::ColorButton(Id(c).c_str(), swatch, ImGuiColorEditFlags_NoTooltip, ImVec2(40, 0))) {
      picked_[0] = swatch.x;
      picked_[1] = swatch.y;
      picked_[2] = swatch.z;
      ImGui::OpenPopup(popup.c_str());
    }
    Note(c.Name);
    if (!c.Caption.empty()) {
      ImGui::SameLine();
      ImGui::TextUnformatted(U(c.Caption).c_str());
    }
    if (!ImGui::BeginPopup(popup.c_str())) return;
    // The colour takes effect as the picker moves, as a live setting does.
    if (ImGui::ColorPicker3("##picker3", picked_, ImGuiColorEditFlags_NoSidePreview)) {
      uint32_t rgb = static_cast<uint32_t>(picked_[0] * 255 + 0.5f) << 16 |
                     static_cast<uint32_t>(picked_[1] * 255 + 0.5f) << 8 |
                     static_cast<uint32_t>(picked_[2] * 255 + 0.5f);
      TFormControl* p = &c;
      acts_.push_back([this, p, rgb] { form_.ActPickColor(*p, rgb); });
    }
    ImGui::EndPopup();
  }

  static bool Drawable(const TFormImage& img) {
    return img.Width > 0 && img.Height > 0 && img.Width <= 4096 && img.Height <= 4096 &&
           img.Pixels.size() >= static_cast<size_t>(img.Width) * img.Height;
  }

  void DrawImage(TFormControl& c) {
    const TFormImage& img = c.Image;
    const bool whole = Drawable(img);
    ImVec2 size(static_cast<float>(c.Width > 0 ? c.Width
                                   : whole     ? img.Width
                                               : 0),
                static_cast<float>(c.Height > 0 ? c.Height
                                   : whole      ? img.Height
                                                : 0));
    TTexture& t = textures_[&c];
    TFormRect fresh;
    if (whole && renderer_ && t.Version != c.ImageVersion) {
      fresh = Upload(t, img, c.TakeImageChange());
      t.Version = c.ImageVersion;
    }
    t.Drawn = t.Texture && whole;
    if (t.Drawn) {
      SDL_SetTextureBlendMode(t.Texture, img.Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      ImGui::Image(reinterpret_cast<ImTextureID>(t.Texture), size);
    } else {
      ImGui::Dummy(size);
    }
    t.Item = RectOfLastItem();
    if (t.Drawn && img.Opaque) NoteCover();
    NoteFresh(t.Item, fresh, img);
  }

  // The image just drawn covers its rectangle wholly when it lies at whole
  // pixels within its clip rectangle.
  void NoteCover() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 clipA = list->GetClipRectMin(), clipB = list->GetClipRectMax();
    const auto whole = [](float v) { return v == std::floor(v); };
    if (!whole(a.x) || !whole(a.y) || !whole(b.x) || !whole(b.y)) return;
    if (a.x < clipA.x || a.y < clipA.y || b.x > clipB.x || b.y > clipB.y) return;
    Covers.push_back(RectOfLastItem());
  }

  // The changed part of an image drawn at item, where it lands in the window,
  // rounded outwards when the control scales the image.
  void NoteFresh(const TRect& item, const TFormRect& fresh, const TFormImage& img) {
    if (fresh.Empty()) return;
    const auto across = [](int at, int n, int shown, int whole) {
      return at + static_cast<int>(int64_t{n} * shown / whole);
    };
    const auto beyond = [](int at, int n, int shown, int whole) {
      return at + static_cast<int>((int64_t{n} * shown + whole - 1) / whole);
    };
    const int x1 = across(item.X, fresh.X, item.W, img.Width), y1 = across(item.Y, fresh.Y, item.H, img.Height);
    const int x2 = beyond(item.X, fresh.X + fresh.W, item.W, img.Width);
    const int y2 = beyond(item.Y, fresh.Y + fresh.H, item.H, img.Height);
    if (x2 > x1 && y2 > y1) FreshImages.push_back({x1, y1, x2 - x1, y2 - y1});
  }

  // Brings the texture up to date with the image where it changed; answers
  // the part whose pixels the texture did not already hold.
  TFormRect Upload(TTexture& t, const TFormImage& img, TFormRect dirty) {
    if (t.Texture && (t.Width != img.Width || t.Height != img.Height)) {
      SDL_DestroyTexture(t.Texture);
      t.Texture = nullptr;
    }
    if (!t.Texture) {
      t.Texture =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, img.Width, img.Height);
      t.Width = img.Width;
      t.Height = img.Height;
      t.Shown.clear();
      t.Fresh = true;
      if (!t.Texture) return {};
    }
    const TFormRect all{0, 0, img.Width, img.Height};
    const size_t stride = static_cast<size_t>(img.Width);
    if (t.Shown.size() != stride * img.Height) {
      t.Shown.assign(stride * img.Height, 0);
      dirty = all;
    }
    if (dirty.Empty()) return {};
    // A preview redrawn on a timer mostly draws what it drew before; the
    // same pixels need no upload and nothing shown again.
    bool same = true;
    for (int y = dirty.Y; y < dirty.Y + dirty.H && same; ++y) {
      const size_t at = y * stride + dirty.X;
      same = std::equal(img.Pixels.begin() + at, img.Pixels.begin() + at + dirty.W, t.Shown.begin() + at);
    }
    if (same && !t.Fresh) return {};
    const SDL_Rect rect{dirty.X, dirty.Y, dirty.W, dirty.H};
    const size_t first = dirty.Y * stride + dirty.X;
    SDL_UpdateTexture(t.Texture, &rect, img.Pixels.data() + first, img.Width * 4);
    for (int y = dirty.Y; y < dirty.Y + dirty.H; ++y) {
      const size_t at = y * stride + dirty.X;
      std::copy_n(img.Pixels.begin() + at, dirty.W, t.Shown.begin() + at);
    }
    t.Fresh = false;
    return dirty;
  }

  TForm& form_;
  SDL_Renderer* renderer_;
  bool fill_;
  int lastShown_ = -2;
  int wanted_ = -1;
  int wantedFrames_ = 0;
  Uint64 last_ = 0;
  uint64_t shown_ = 0;  // the form's fingerprint when last seen
  std::vector<std::function<void()>> acts_;
  std::unordered_map<std::string, std::string> utf8_;
  std::unordered_map<TFormControl*, TTexture> textures_;
  std::unordered_map<const TFormControl*, TEditState> edits_;
  float picked_[3] = {0, 0, 0};
};

}  // namespace

std::unique_ptr<TOpenDialog> MakeFormDialog(TForm& form, SDL_Renderer* renderer, bool fill) {
  return std::make_unique<TFormDialog>(form, renderer, fill);
}

}  // namespace vnrun::imgui
