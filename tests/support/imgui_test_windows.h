// The ImGui windows the draw-cache tests change between passes: a form whose
// first and last lines are given, with a button and still lines between, and
// optionally a small window over it. Called between NewFrame and Render.
#pragma once

#include <imgui.h>

#include <string>

namespace vnrun::test {

inline void DrawTestWindows(const std::string& top, const std::string& bottom, bool second) {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(300, 180));
  ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(top.c_str());
  ImGui::Button("a button");
  for (int i = 0; i < 4; ++i) ImGui::Text("still line %d", i);
  ImGui::TextUnformatted(bottom.c_str());
  ImGui::End();
  if (second) {
    ImGui::SetNextWindowPos(ImVec2(200, 40));
    ImGui::SetNextWindowSize(ImVec2(100, 50));
    ImGui::Begin("over", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("on top");
    ImGui::End();
  }
}

}  // namespace vnrun::test
