// Shared by the tests of the interactive screen objects: animations whose
// every motion is one solid, fully hittable rectangle, a game folder to keep
// them in, and a mouse driven through the platform input.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/abmp_data.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "screen/input_device.h"
#include "support/abmp_writer.h"
#include "support/pack_builder.h"

namespace vnrun::test {

class StateObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameFileState();
    MotionDataManager().Clear();
    SetGameFolder(game_.Path());
    settings_.ScreenWidth = 800;
    settings_.ScreenHeight = 600;
  }
  void TearDown() override {
    MotionDataManager().Clear();
    ResetGameFileState();
    SetGameFolder(std::filesystem::current_path().string());
  }

  template <class T>
  static std::string Save(T& obj) {
    TMemoryStream out;
    obj.SaveState(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
  }
  template <class T>
  static bool Load(T& obj, const std::string& bytes) {
    TMemoryStream in(bytes.data(), bytes.size());
    return obj.LoadState(in);
  }

  TTempFolder game_;
  // What the objects are made with: their settings record and auto-play timer.
  TSystemData settings_;
  int32_t autoPlayTimer_ = 0;
};

struct MouseRig {
  MouseRig() {
    input.Update();
    Step();
  }
  void Step() {
    clock.Advance(300);
    input.Update();
  }
  void Move(int x, int y) {
    TWindowEvent e;
    e.Kind = TWindowEventKind::MouseMove;
    e.X = x;
    e.Y = y;
    source.Feed(e);
    Step();
  }
  void Button(bool down) {
    TWindowEvent e;
    e.Kind = down ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
    e.Button = 1;
    e.X = input.MouseX();
    e.Y = input.MouseY();
    source.Feed(e);
    Step();
  }
  TPlatformInput source;
  TManualClock clock{1000};
  TInput input{source, clock};
};

}  // namespace vnrun::test
