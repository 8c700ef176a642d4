// The speaker on SDL's disk audio driver, which takes buffers at the real
// rate and writes them to a file: the sound thread rests through silence
// once a tone's end has gone out, and wakes for the next tone, which starts
// at the head of a buffer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/speaker.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t buffer_samples = 256;  // what the speaker asks SDL for

// Whether `done` comes true within `limit`, looked at every 5 ms.
template <class F>
bool within(std::chrono::milliseconds limit, F done) {
  const auto by = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > by) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class SpeakerRest : public ::testing::Test {
 protected:
  void SetUp() override {
    raw_ = std::filesystem::temp_directory_path() / ("z20_speaker_" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    speaker_ = std::make_unique<pc::window::Speaker>();
    std::string error;
    ASSERT_TRUE(speaker_->open(100, error)) << error;
  }
  void TearDown() override {
    speaker_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_DISKAUDIOFILE");
    std::filesystem::remove(raw_);
  }
  std::vector<float> samples() const {
    std::ifstream in(raw_, std::ios::binary);
    std::vector<float> out;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) out.push_back(v);
    return out;
  }

  std::filesystem::path raw_;
  std::unique_ptr<pc::window::Speaker> speaker_;
};

TEST_F(SpeakerRest, SilenceRestsTheSoundThreadAndAToneWakesIt) {
  EXPECT_TRUE(within(2s, [&] { return speaker_->buffers() > 0; })) << "the sound thread fills buffers while awake";
  std::this_thread::sleep_for(250ms);
  speaker_->rest();
  ASSERT_TRUE(speaker_->resting()) << "a quarter of a second after opening, still silent";
  std::this_thread::sleep_for(20ms);  // a buffer that had begun is finished
  const unsigned long before = speaker_->buffers();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(speaker_->buffers(), before) << "no buffers while resting";

  speaker_->set_hz(1000);
  EXPECT_FALSE(speaker_->resting());
  EXPECT_TRUE(within(2s, [&] { return speaker_->buffers() > before + 2; })) << "the tone woke the sound thread";
  speaker_->rest();
  EXPECT_FALSE(speaker_->resting()) << "no rest while a tone sounds";
  speaker_->set_hz(0);
  speaker_->rest();
  EXPECT_FALSE(speaker_->resting()) << "no rest right after a tone";
  const unsigned long ended = speaker_->buffers();
  EXPECT_TRUE(within(2s, [&] {
    speaker_->rest();
    return speaker_->resting();
  })) << "the tone's end gone out, the sound thread rests";
  EXPECT_LT(speaker_->buffers() - ended, 20u) << "it rests a few buffers after the tone's end";
  speaker_.reset();  // the file complete

  // The tone begins at the head of the first buffer after the rest: every
  // buffer filled is written to the file in turn.
  const std::vector<float> s = samples();
  std::size_t first = 0;
  while (first < s.size() && s[first] == 0.0f) ++first;
  ASSERT_LT(first, s.size()) << "the tone was written";
  EXPECT_GE(first, before * buffer_samples) << "no sound before the tone";
  EXPECT_LT(first, before * buffer_samples + 8) << "the tone starts at the head of the buffer after the rest";
  std::size_t last = s.size();
  while (last > first && s[last - 1] == 0.0f) --last;
  EXPECT_GE(s.size() - last, buffer_samples) << "the tone and its fade went out whole before the rest";
}

TEST_F(SpeakerRest, ClosingWhileRestingDoesNotWait) {
  std::this_thread::sleep_for(260ms);
  speaker_->rest();
  ASSERT_TRUE(speaker_->resting());
  const auto t0 = std::chrono::steady_clock::now();
  speaker_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

}  // namespace
