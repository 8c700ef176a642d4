// The backend in SDL's dummy video driver: events pushed into SDL's queue
// as the window would deliver them, the machine seeing their effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/window/backend.h"
#include "platform/window/overlay.h"
#include "platform/window/window.h"
#include "tests/support/fixtures.h"
#include "tests/window/sdl_keys.h"
#ifdef Z20_CLIP_TESTS
#include "tests/support/reader.h"
#endif

namespace {

using pc::window::WindowBackend;

// These tests play the user: they push SDL events or raise signals, let the window backend handle
// them, and look at what reaches the machine, the window's pixels and title, or the files in the
// shots directory. SetUp boots the machine, opens a muted window on the dummy driver and attaches
// it; a recorder collects the key bytes the machine receives. Most tests push events and then call
// deliver(), which handles them and lets one tick pass, so every call also moves the machine's
// clock. Tests of drawing call wait_until instead, which brings the window up to date.
class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL chooses its video driver when video is initialised, so this must come before the window
    // is opened.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    pc::boot();
    pc::window::Options options;
    options.scale = 2;
    options.square_pixels = true;
    options.mute = true;
    std::filesystem::create_directory(shots());
    options.shot_directory = shots().string();
    std::string error;
    opened_ = pc::window::open(options, error);
    ASSERT_TRUE(opened_) << error;
    // open() hands back the general interface; the tests need the window's own calls, such as
    // poll() and refresh(), so the cast must succeed.
    window_ = dynamic_cast<WindowBackend*>(opened_.get());
    ASSERT_NE(window_, nullptr);
    pc::attach(window_);
    pc::set_key_recorder([this](std::uint64_t, std::uint8_t b) { bytes_.push_back(b); });
  }
  // The recorder captures this fixture and the machine holds a plain pointer to the window, so
  // both are taken away before the window is destroyed.
  void TearDown() override {
    pc::set_key_recorder(nullptr);
    pc::attach(nullptr);
    opened_.reset();
  }

  // The event carries the window's ID, as a real one would. SDL copies the event into its queue,
  // so the local may go.
  void push_window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(window_->sdl_window());
    SDL_PushEvent(&e);
  }
  // The events handled, and the next tick delivered with the bytes typed.
  std::vector<std::uint8_t> deliver() {
    // Clearing first means that the result holds only the bytes of this tick. poll() takes in the
    // queued events, and halt() runs to the next tick, where the machine receives what was typed.
    bytes_.clear();
    window_->poll();
    pc::halt();
    return bytes_;
  }
  // Closing the window and the signals end the program by a ProgramExit thrown out of a wait. -1
  // means that the wait came back normally.
  int exit_status_of_next_wait() {
    try {
      window_->wait_until(pc::now() + pc::units_per_ms);
    } catch (const pc::ProgramExit& e) {
      return e.status;
    }
    return -1;
  }

  std::filesystem::path shots() const { return dir_.path() / "shots"; }

  fixture::ScratchDir dir_;  // the current directory while the test runs
  std::unique_ptr<pc::Backend> opened_;
  // Points into opened_, which owns the window; not valid once opened_ is reset.
  WindowBackend* window_ = nullptr;
  std::vector<std::uint8_t> bytes_;
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(Backend, KeysReachTheMachineAndFocusLossReleasesHeldOnes) {
  push_key(SDL_KEYDOWN, SDL_SCANCODE_KP_4);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F, true);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
  push_key(SDL_KEYUP, SDL_SCANCODE_LEFT);
  // A release is the press code with the top bit set: 0x4B becomes 0xCB. The held F repeats its
  // press code, as a PC keyboard does, and the left arrow shares keypad 4's code but has 0xE0
  // before each byte.
  EXPECT_EQ(deliver(), (Bytes{0x4B, 0x21, 0x21, 0xE0, 0x4B, 0xE0, 0xCB}));

  push_window(SDL_WINDOWEVENT_FOCUS_LOST);
  // Only keypad 4 and F are still down, and they are let go in the order pressed. The arrow was
  // released before, so it sends nothing more.
  EXPECT_EQ(deliver(), (Bytes{0xCB, 0xA1}));
  // The releases that come when the focus is back find nothing held.
  push_key(SDL_KEYUP, SDL_SCANCODE_F);
  EXPECT_EQ(deliver(), Bytes{});
}

TEST_F(Backend, KeypadSendsTheSameCodesWithAndWithoutNumLock) {
  struct Case {
    SDL_Scancode key;
    Bytes bytes;
  };
  // Each key's press and release, without the 0xE0 that would make it one of the separate cursor
  // keys.
  const Case cases[] = {
      {SDL_SCANCODE_KP_7, {0x47, 0xC7}}, {SDL_SCANCODE_KP_8, {0x48, 0xC8}}, {SDL_SCANCODE_KP_4, {0x4B, 0xCB}},
      {SDL_SCANCODE_KP_5, {0x4C, 0xCC}}, {SDL_SCANCODE_KP_6, {0x4D, 0xCD}}, {SDL_SCANCODE_KP_1, {0x4F, 0xCF}},
      {SDL_SCANCODE_KP_2, {0x50, 0xD0}}, {SDL_SCANCODE_KP_3, {0x51, 0xD1}},
  };
  for (const Uint16 mod : {Uint16{KMOD_NONE}, Uint16{KMOD_NUM}}) {
    for (const Case& c : cases) {
      push_key(SDL_KEYDOWN, c.key, false, mod);
      push_key(SDL_KEYUP, c.key, false, mod);
      EXPECT_EQ(deliver(), c.bytes) << SDL_GetScancodeName(c.key) << (mod ? " with NumLock" : " without NumLock");
    }
  }
}

#ifdef Z20_CLIP_TESTS
// F9 records the machine's screen and speaker from the tick it is pressed
// to the tick it is pressed again, into the first free clip name.
TEST_F(Backend, F9RecordsAClip) {
  // With the first name in use the clip must go to z20-0002.mp4, which is read back below.
  std::ofstream(shots() / "z20-0001.mp4") << "taken";
  // The machine's clock is moved on first, so that a clip starting at 0 shows its times count from
  // the start of the recording.
  for (int i = 0; i < 5; ++i) pc::halt();
  const auto title = [this] { return std::string(SDL_GetWindowTitle(window_->sdl_window())); };
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F9);
  push_key(SDL_KEYUP, SDL_SCANCODE_F9);
  EXPECT_EQ(deliver(), Bytes{}) << "F9";
  EXPECT_EQ(title(), "z20 - recording");
  pc::sound(1000);
  for (int i = 0; i < 10; ++i) {
    // A new digit changes the screen in every tick, and so gives each tick a picture of its own.
    pc::printf("%d", i);
    pc::halt();
  }
  pc::nosound();
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F9);
  push_key(SDL_KEYUP, SDL_SCANCODE_F9);
  EXPECT_EQ(deliver(), Bytes{});
  EXPECT_EQ(title(), "z20");
  pc::clips::ReadClip clip;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((shots() / "z20-0002.mp4").string(), {}, clip, error)) << error;
  EXPECT_EQ(clip.width, 960);
  EXPECT_EQ(clip.height, 720);
  // From the tick after the first F9 (time 0 of the clip) to the tick after the second.
  ASSERT_GE(clip.times.size(), 10u);
  EXPECT_EQ(clip.times.front(), 0);
  // The loop's ten ticks and the one inside the second deliver() make 11, or 720,896 clocks: about
  // 0.604 s of sound.
  EXPECT_EQ(clip.times.back(), 11 * 65536);
  EXPECT_NEAR(clip.sound.size() / 48000.0, 11 * 65536 / 1193182.0, 0.03);
}

// A host that steps the machine itself (netplay) shows each tick with
// refresh() and hands the window the tone it lets through: F9 records both.
TEST_F(Backend, F9RecordsWhatAHostSteppingTheMachineShows) {
  // Stands between the machine and the window and passes on only the speaker. With it attached,
  // halt() no longer goes through the window, so events and pictures are handled only when
  // refresh() is called.
  struct Forward : pc::Backend {
    pc::Backend* to = nullptr;
    void speaker(unsigned hz) override { to->speaker(hz); }
  } forward;
  forward.to = window_;
  pc::attach(&forward);
  window_->divert_keys([](std::span<const std::uint8_t>) {});
  window_->set_title("z20 - fighter A, connected");
  const auto title = [this] { return std::string(SDL_GetWindowTitle(window_->sdl_window())); };
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F9);
  push_key(SDL_KEYUP, SDL_SCANCODE_F9);
  window_->refresh();
  EXPECT_EQ(title(), "z20 - fighter A, connected - recording");
  // The host may change its title during a recording: the mark is added to whatever title is
  // current, and goes when the recording stops.
  window_->set_title("z20 - fighter A, connected, RTT 1 ms");
  EXPECT_EQ(title(), "z20 - fighter A, connected, RTT 1 ms - recording");
  pc::sound(1000);
  for (int i = 0; i < 10; ++i) {
    pc::printf("%d", i);
    pc::halt();
    window_->refresh();
  }
  pc::nosound();
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F9);
  push_key(SDL_KEYUP, SDL_SCANCODE_F9);
  window_->refresh();
  EXPECT_EQ(title(), "z20 - fighter A, connected, RTT 1 ms");
  pc::clips::ReadClip clip;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((shots() / "z20-0001.mp4").string(), {}, clip, error)) << error;
  EXPECT_EQ(clip.times.size(), 11u) << "the first screen and one for each tick's digit";
  // Here the second F9 is taken in by refresh() with no halt() before it, so the clip ends at the
  // tenth tick, not the eleventh as in the test above.
  EXPECT_EQ(clip.times.back(), 10 * 65536);
  EXPECT_NEAR(clip.sound.size() / 48000.0, 10 * 65536 / 1193182.0, 0.03);
}
#endif

TEST_F(Backend, HotkeysNeverReachTheMachine) {
  std::ofstream(shots() / "z20-0001.png") << "taken";
  // A press, its repeat and a second press: two shots, which take the names 0002 and 0003 as 0001
  // is in use.
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F12);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F12, true);
  push_key(SDL_KEYUP, SDL_SCANCODE_F12);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F12);
  push_key(SDL_KEYUP, SDL_SCANCODE_F12);
  EXPECT_EQ(deliver(), Bytes{}) << "F12";
  auto fullscreen = [this] { return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
  ASSERT_FALSE(fullscreen());
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F11);
  push_key(SDL_KEYUP, SDL_SCANCODE_F11);
  EXPECT_EQ(deliver(), Bytes{}) << "F11";
  EXPECT_TRUE(fullscreen()) << "F11";
  // Alt goes to the machine as soon as it is pressed, before it can be known whether Enter
  // follows. Enter's press and release are both held back.
  push_key(SDL_KEYDOWN, SDL_SCANCODE_LALT, false, KMOD_LALT);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, false, KMOD_LALT);
  push_key(SDL_KEYUP, SDL_SCANCODE_RETURN, false, KMOD_LALT);
  push_key(SDL_KEYUP, SDL_SCANCODE_LALT);
  EXPECT_EQ(deliver(), (Bytes{0x38, 0xB8})) << "Alt itself is a key of the machine";
  EXPECT_FALSE(fullscreen()) << "Alt+Enter";
  // Two shots in the directory asked for, the taken name left alone; a
  // repeat takes none.
  std::ifstream taken(shots() / "z20-0001.png");
  std::string text;
  taken >> text;
  EXPECT_EQ(text, "taken");
  EXPECT_TRUE(std::filesystem::exists(shots() / "z20-0002.png"));
  EXPECT_TRUE(std::filesystem::exists(shots() / "z20-0003.png"));
  EXPECT_FALSE(std::filesystem::exists(shots() / "z20-0004.png"));
  EXPECT_FALSE(std::filesystem::exists("z20-0002.png")) << "not in the current directory";
  // The raw frame: a 320x200 PNG.
  std::ifstream png(shots() / "z20-0002.png", std::ios::binary);
  // A PNG starts with an 8-byte signature, with "PNG" in bytes 1 to 3, then the IHDR chunk's
  // length and type. Width and height follow at 16 and 20, high byte first: 0, 0, 1, 0x40 is 256 +
  // 64 = 320.
  std::vector<unsigned char> head(24);
  png.read(reinterpret_cast<char*>(head.data()), 24);
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 320);
  EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 200);
}

TEST_F(Backend, ClosingTheWindowEndsWithStatus0) {
  push_window(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(exit_status_of_next_wait(), 0);
}

TEST_F(Backend, SigintEndsWith130) {
  std::raise(SIGINT);
  // 128 plus the signal's number, as shells report it: SIGINT is 2, and SIGTERM in the next test
  // is 15, giving 143. raise() returns only after the handler has run, so the wait finds the
  // signal noted.
  EXPECT_EQ(exit_status_of_next_wait(), 130);
}

TEST_F(Backend, SigtermEndsWith143) {
  std::raise(SIGTERM);
  EXPECT_EQ(exit_status_of_next_wait(), 143);
}

// Reads the window surface's pixel at (x, y) as 8-bit RGB.
std::array<Uint8, 3> pixel(SDL_Window* window, int x, int y) {
  // The coordinates are window pixels, not frame pixels. Rows are stepped by pitch, which can be
  // more than the width's bytes, and SDL_GetRGB undoes whatever pixel format the surface has.
  SDL_Surface* s = SDL_GetWindowSurface(window);
  Uint32 v = 0;
  std::memcpy(&v, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
              s->format->BytesPerPixel);
  std::array<Uint8, 3> rgb{};
  SDL_GetRGB(v, s->format, &rgb[0], &rgb[1], &rgb[2]);
  return rgb;
}

TEST_F(Backend, ShowsTheFrameThroughTheDacScaledSharply) {
  pc::REGS r;
  r.ax = 0x0013;
  pc::int86(0x10, r);
  // The DAC takes 6-bit levels, 0 to 63, three to a colour. On the 8-bit scale 63 becomes 255, 21
  // becomes 21 * 255 / 63 = 85 and 42 becomes 170.
  std::array<std::uint8_t, 768> dac{};
  dac[5 * 3 + 0] = 63;  // colour 5: white
  dac[5 * 3 + 1] = 63;
  dac[5 * 3 + 2] = 63;
  dac[9 * 3 + 0] = 21;  // colour 9: (21, 42, 0) -> (85, 170, 0)
  dac[9 * 3 + 1] = 42;
  const pc::far_t table = pc::far_ptr(dac.data(), dac.size());
  // BIOS video call 10h, function 1012h: loads CX palette entries from BX on, out of the table at
  // ES:DX.
  r.ax = 0x1012;
  r.bx = 0;
  r.cx = 256;
  r.es = pc::FP_SEG(table);
  r.dx = pc::FP_OFF(table);
  pc::int86(0x10, r);
  std::uint8_t* vga = pc::video_memory();
  // A pixel's offset is y * 320 + x. The three are both far corners of the frame and (100, 10),
  // which at scale 2 begins at window pixel (200, 20).
  vga[0] = 5;
  vga[10 * 320 + 100] = 9;
  vga[199 * 320 + 319] = 5;
  window_->wait_until(pc::now());

  SDL_Window* w = window_->sdl_window();
  using RGB = std::array<Uint8, 3>;
  // Scale 2 with square pixels: every frame pixel a 2x2 block.
  for (int dy : {0, 1}) {
    for (int dx : {0, 1}) {
      EXPECT_EQ(pixel(w, dx, dy), (RGB{255, 255, 255}));
      EXPECT_EQ(pixel(w, 200 + dx, 20 + dy), (RGB{85, 170, 0}));
      EXPECT_EQ(pixel(w, 638 + dx, 398 + dy), (RGB{255, 255, 255}));
    }
  }
  // The pixels just right of two blocks: still pure black, so the scaling does not blend
  // neighbours.
  EXPECT_EQ(pixel(w, 2, 0), (RGB{0, 0, 0}));
  EXPECT_EQ(pixel(w, 202, 21), (RGB{0, 0, 0}));

  // A new palette alone is shown at the next wait.
  dac[9 * 3 + 2] = 63;
  // r still describes the same table, so repeating the call loads the changed blue level while
  // video memory stays as it was.
  pc::int86(0x10, r);
  window_->wait_until(pc::now());
  EXPECT_EQ(pixel(w, 201, 21), (RGB{85, 170, 255}));
}

TEST_F(Backend, MouseInTheDriversUnitsAndItsCursorOverTheWindow) {
  pc::REGS r;
  r.ax = 0x0013;
  pc::int86(0x10, r);
  // Mouse driver calls, interrupt 33h: 0 resets, 1 shows the cursor, 2 hides it, 3 reads position
  // and buttons. The window's cursor follows at the next wait, hence a wait before each query.
  r.ax = 0x0000;
  pc::int86(0x33, r);
  window_->wait_until(pc::now());  // shows the frame: the picture's place is known
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 2 * 150 + 1;  // frame pixel (150, 40)
  e.motion.y = 2 * 40 + 1;
  SDL_PushEvent(&e);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = e.motion.x;
  b.button.y = e.motion.y;
  SDL_PushEvent(&b);
  window_->poll();
  r.ax = 0x0003;
  pc::int86(0x33, r);
  // Window pixel 301 is frame pixel 150 at scale 2, and the driver counts 640 units over 320
  // pixels, so 300. Down the screen one unit is one line. In BX, bit 1 is the right button.
  EXPECT_EQ(r.cx, 300);  // 640 units across
  EXPECT_EQ(r.dx, 40);
  EXPECT_EQ(r.bx, 2);

  r.ax = 0x0001;
  pc::int86(0x33, r);
  window_->wait_until(pc::now());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  r.ax = 0x0002;
  pc::int86(0x33, r);
  window_->wait_until(pc::now());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

// Setting the mode through the BIOS also clears video memory, so the overlay test starts from a
// black frame.
void set_mode_13h() {
  pc::REGS r;
  r.ax = 0x0013;
  pc::int86(0x10, r);
}

TEST_F(Backend, F2DrawsTheOverlayIntoTheWindowOnlyAndNeverReachesTheMachine) {
  set_mode_13h();
  pc::Overlay shapes;
  // Left, top, right, bottom in frame pixels, the last two included: the right edge at 30 covers
  // window columns 60 and 61, so 62 is already outside.
  shapes.boxes[0][0] = {10, 20, 30, 40};
  shapes.points[1] = {true, 100, 50};
  pc::set_overlay(shapes);
  window_->wait_until(pc::now());
  SDL_Window* w = window_->sdl_window();
  using RGB = std::array<Uint8, 3>;
  const RGB black{0, 0, 0};
  const auto rgb = [](pc::window::Colour c) { return RGB{c.r, c.g, c.b}; };
  EXPECT_EQ(pixel(w, 20, 40), black) << "off by default";

  push_key(SDL_KEYDOWN, SDL_SCANCODE_F2);
  push_key(SDL_KEYUP, SDL_SCANCODE_F2);
  EXPECT_EQ(deliver(), Bytes{}) << "F2 is the window's";
  EXPECT_TRUE(window_->boxes_shown());
  // Scale 2, square pixels: the box's edges are 2x2 blocks on the edge pixels.
  const struct {
    const char* name;
    int x, y;
    RGB expected;
  } spots[] = {
      {"top-left corner", 20, 40, rgb(pc::window::overlay_colours[0][0])},
      {"top edge", 41, 41, rgb(pc::window::overlay_colours[0][0])},
      {"bottom-right corner", 61, 81, rgb(pc::window::overlay_colours[0][0])},
      {"inside", 40, 60, black},
      {"outside", 62, 60, black},
      {"the point", 201, 101, rgb(pc::window::overlay_colours[1][2])},
      {"the point's arm", 197, 100, rgb(pc::window::overlay_colours[1][2])},
      {"beyond the arm", 195, 100, black},
  };
  for (const auto& s : spots) EXPECT_EQ(pixel(w, s.x, s.y), s.expected) << s.name;
  const auto f = pc::frame();
  EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](std::uint8_t b) { return b == 0; })) << "the frame is untouched";

  // New shapes are shown at the next wait; F2 again takes them away.
  shapes.boxes[0][0] = {0, 0, 5, 5};
  pc::set_overlay(shapes);
  window_->wait_until(pc::now());
  EXPECT_EQ(pixel(w, 20, 40), black);
  EXPECT_EQ(pixel(w, 0, 0), rgb(pc::window::overlay_colours[0][0]));
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F2);
  deliver();
  EXPECT_EQ(pixel(w, 0, 0), black);
  EXPECT_EQ(pixel(w, 201, 101), black);
  // The shapes are held by the machine, not the window, so they are cleared here.
  pc::set_overlay({});
}

TEST_F(Backend, PauseHoldsTheClockStepsOneTickAndKeysWaitForTheNextTick) {
  const auto title = [this] { return std::string(SDL_GetWindowTitle(window_->sdl_window())); };
  std::vector<std::pair<std::uint64_t, std::uint8_t>> seen;
  // Takes the place of the fixture's recorder, to keep the tick along with each byte.
  pc::set_key_recorder([&seen](std::uint64_t tick, std::uint8_t b) { seen.emplace_back(tick, b); });
  // All queued at once: pause, Space pressed while paused, two steps, go on.
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F3);
  push_key(SDL_KEYUP, SDL_SCANCODE_F3);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F4);
  push_key(SDL_KEYUP, SDL_SCANCODE_F4);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F4);
  push_key(SDL_KEYUP, SDL_SCANCODE_F4);
  push_key(SDL_KEYUP, SDL_SCANCODE_SPACE);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F3);
  // A halt() takes events only as far as it needs to reach its tick and leaves the rest queued, so
  // this one batch drives three ticks in turn.
  pc::halt();  // the pause, Space, the first step: tick 1
  EXPECT_EQ(pc::ticks(), 1u);
  EXPECT_TRUE(window_->paused());
  EXPECT_EQ(title(), "z20 - paused");
  EXPECT_EQ(pc::now(), pc::tick_time(1)) << "a step ends on its tick";
  pc::halt();  // the second step: tick 2
  EXPECT_TRUE(window_->paused());
  pc::halt();  // Space up, then the clock goes on: tick 3
  EXPECT_FALSE(window_->paused());
  EXPECT_EQ(title(), "z20");
  EXPECT_EQ(pc::ticks(), 3u);
  using Seen = std::vector<std::pair<std::uint64_t, std::uint8_t>>;
  // Space goes down before the first step and so arrives at tick 1. Its release is queued behind
  // the second step, which ends tick 2, and has to wait for tick 3.
  EXPECT_EQ(seen, (Seen{{1, 0x39}, {3, 0xB9}})) << "each byte at the tick after it was pressed";

  // F4 without a pause does nothing at all.
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F4);
  EXPECT_EQ(deliver(), Bytes{});
  EXPECT_FALSE(window_->paused());
}

// A virtual pad with every button of a game controller; its device index.
int attach_pad(const char* name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  // One bit for each button, and below for each axis, the pad claims to have: 1 shifted by n, less
  // 1, sets the n lowest bits.
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = name;
  return SDL_JoystickAttachVirtualEx(&desc);
}

TEST_F(Backend, PadsPlayInTheOrderPluggedInAndAWaitingPadTakesAFreedPlayer) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game controller support";
  // The dummy window never has the focus; a pad's events count anyway.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  std::vector<SDL_Joystick*> sticks;
  for (const char* name : {"first pad", "second pad", "third pad"}) {
    const int index = attach_pad(name);
    ASSERT_GE(index, 0) << SDL_GetError();
    // A tick after each pad lets the window take it in before the next is attached, which fixes
    // the order of plugging in.
    EXPECT_EQ(deliver(), Bytes{}) << name << " plugged in";
    sticks.push_back(SDL_JoystickOpen(index));
    ASSERT_NE(sticks.back(), nullptr) << SDL_GetError();
  }
  const auto press = [&](std::size_t pad, SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(sticks[pad], b, down ? SDL_PRESSED : SDL_RELEASED);
    // SDL compares a virtual pad's state with the last one at an update. Without an update after
    // every change, a press and release in a row would leave no events.
    SDL_JoystickUpdate();
  };
  press(0, SDL_CONTROLLER_BUTTON_A, true);
  press(0, SDL_CONTROLLER_BUTTON_A, false);
  press(1, SDL_CONTROLLER_BUTTON_A, true);
  press(2, SDL_CONTROLLER_BUTTON_A, true);
  press(0, SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(deliver(), (Bytes{0x21, 0xA1, 0x4B, 0x39})) << "F, keypad 4, nothing from the third, Space";

  // The first pad unplugged while holding d-pad right: V and Space let go,
  // and the third pad plays fighter A from then on.
  press(0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  // Device indexes shift as pads come and go, while the instance ID stays with the pad. It is read
  // before the stick is closed, then used to find the index that detaching needs.
  const SDL_JoystickID first = SDL_JoystickInstanceID(sticks[0]);
  SDL_JoystickClose(sticks[0]);
  int index0 = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == first) index0 = i;
  }
  ASSERT_GE(index0, 0);
  SDL_JoystickDetachVirtual(index0);
  // Start was still held from before, so its Space is let go as well, ahead of V because it was
  // pressed first.
  EXPECT_EQ(deliver(), (Bytes{0x2F, 0xB9, 0xAF})) << "V, then both let go";
  // This button went down while the third pad had no player, so letting it go sends nothing; only
  // the kick gives a byte.
  press(2, SDL_CONTROLLER_BUTTON_A, false);
  press(2, SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(deliver(), (Bytes{0x1F})) << "the third pad's kick is A's S";
  SDL_JoystickSetVirtualAxis(sticks[2], SDL_CONTROLLER_AXIS_LEFTX, -30000);
  SDL_JoystickUpdate();
  EXPECT_EQ(deliver(), (Bytes{0x2D})) << "its left stick pushed left walks left: A's X";

  push_window(SDL_WINDOWEVENT_FOCUS_LOST);
  // 0x9F and 0xAD release the S and X of the third pad. 0xCB is keypad 4, held by the second pad
  // since the first round of presses.
  EXPECT_EQ(deliver(), (Bytes{0x9F, 0xAD, 0xCB}))
      << "focus lost: fighter A's pad, then B's: every pad's held buttons and pushed stick let go";
  // Starts at 1, as the first stick was closed when its pad was unplugged.
  for (std::size_t i = 1; i < sticks.size(); ++i) SDL_JoystickClose(sticks[i]);
}

}  // namespace
