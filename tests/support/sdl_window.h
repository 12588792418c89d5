// A game window for tests that draw on an Xvfb: set up at a size and shown,
// or the reason it could not be.
#pragma once

#include <gtest/gtest.h>

#include "platform/sdl/sdl_display.h"

namespace vnrun::test {

inline ::testing::AssertionResult ShowWindow(TSDLDisplay& display, int width, int height) {
  if (!display.Available()) return ::testing::AssertionFailure() << display.LastError();
  TDisplaySetup setup;
  setup.Width = width;
  setup.Height = height;
  if (!display.Setup(setup)) return ::testing::AssertionFailure() << display.LastError();
  display.Show();
  return ::testing::AssertionSuccess();
}

}  // namespace vnrun::test
