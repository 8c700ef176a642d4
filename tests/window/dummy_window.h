// A window on SDL's dummy driver over the small test set in a scratch
// folder, muted, at scale 1, its shots in that folder: for the window's
// tests that play whole runs through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/window/backend.h"
#include "platform/window/window.h"
#include "tests/support/fixtures.h"
#include "tests/window/testset.h"

class DummyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    write_testset(dir_.path());
    pc::window::Options options;
    options.scale = 1;
    options.mute = true;
    options.shot_directory = dir_.path().string();
    std::string error;
    window_ = pc::window::open(options, error);
    ASSERT_TRUE(window_) << error;
  }
  void TearDown() override { window_.reset(); }

  fixture::ScratchDir dir_;
  std::unique_ptr<pc::Backend> window_;
};
