// The kinds of clip, each read back with FFmpeg's libraries; and the clips
// refused before the game starts or cut short by a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/media/clips.h"
#include "tests/command/fight_set.h"
#include "tests/support/reader.h"

namespace {

namespace fs = std::filesystem;

// Each test runs the whole program through fight::run in its own scratch directory, which holds
// the fight's files and a key script. It then judges the run by exit status, exact error text and
// the file left behind, read back with read_clip. The status tells the cases apart: 0 a finished
// run, 1 a write that failed midway, 2 a refusal before the game, 3 a stop at --max-ticks.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    fight::write(dir);
    std::ofstream(dir.path() / "keys.txt") << "1 39 13\n120 93\n";
  }
  // `more` goes after the fixed arguments. Scale 1 gives the 320x240 pictures that the size checks
  // count on. The result is returned unchecked, since callers expect different statuses.
  fight::Result clip(const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--headless", "--keys", "keys.txt", "--video", file, "--video-scale", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return fight::run(args);
  }
  fixture::ScratchDir dir;
};

TEST_F(Files, EachKindPlaysBackWithItsCodecs) {
  struct Kind {
    std::string file, container, video, audio;
  };
  // The container strings are the whole names of FFmpeg's demuxers, and one demuxer serves a
  // family of formats, hence the list for MP4. An empty audio codec marks a kind without sound and
  // skips the length check below.
  const Kind kinds[] = {
      {"a.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
      {"a.webm", "matroska,webm", "vp9", "opus"},
      {"a.gif", "gif", "gif", ""},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    const fight::Result r = clip(k.file, {"--max-ticks", "40"});
    EXPECT_EQ(r.status, 3) << r.err;
    pc::clips::ReadClip c;
    std::string error;
    ASSERT_TRUE(pc::clips::read_clip((dir.path() / k.file).string(), {}, c, error)) << error;
    EXPECT_EQ(c.container, k.container);
    EXPECT_EQ(c.video_codec, k.video);
    EXPECT_EQ(c.audio_codec, k.audio);
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 240);
    ASSERT_GT(c.times.size(), 20u);
    EXPECT_EQ(c.times.front(), 0);
    // 40 ticks: the last picture at the stop, to within the file's own units
    // (milliseconds in WebM, hundredths in GIF).
    EXPECT_NEAR(static_cast<double>(c.times.back()), 40.0 * 65536, 1193182 / 100.0);
    // The hits' tone, 48 kHz, as long as the run.
    if (!k.audio.empty()) {
      // 40 ticks of 65536 clocks at 1193182 Hz are about 2.197 s, or some 105,457 samples; the
      // tolerance is 2400 samples either way.
      EXPECT_NEAR(c.sound.size() / 48000.0, 40 * 65536 / 1193182.0, 0.05);
    }
  }
}

TEST_F(Files, RefusedBeforeTheGameStarts) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The missing directory has a good ending, so it gets past the check of the kind and fails only
  // when the file is created. 0 and 17 lie just outside the scale's range of 1 to 16.
  const Case cases[] = {
      {{"--video", "clip.avi"}, "z20: clip.avi: unknown kind of video; the name ends in .mp4, .webm or .gif\n"},
      {{"--video", ".mp4"}, "z20: .mp4: unknown kind of video; the name ends in .mp4, .webm or .gif\n"},
      {{"--video", "no/such/clip.mp4"}, "z20: no/such/clip.mp4: cannot create the video: No such file or directory\n"},
      {{"--video", "."}, "z20: .: unknown kind of video; the name ends in .mp4, .webm or .gif\n"},
      {{"--video", "clip.gif", "--video-scale", "0"},
       "z20: --video-scale wants a whole factor from 1 to 16, not '0' (try --help)\n"},
      {{"--video", "clip.gif", "--video-scale", "17"},
       "z20: --video-scale wants a whole factor from 1 to 16, not '17' (try --help)\n"},
      {{"--video="}, "z20: --video needs a file name (try --help)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--keys", "keys.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const fight::Result r = fight::run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");  // the game never started
  }
  EXPECT_FALSE(fs::exists(dir.path() / "clip.avi"));
}

TEST_F(Files, AnEncoderTheLibrariesLackIsNamed) {
  // Each row lacks one encoder, the video's in the first and the audio's in the second. The second
  // needs a real libvpx-vp9, so that only Opus is left to be named.
  const pc::clips::Format lacking[] = {{".mp4", "mp4", "no-such-h264", "H.264", "aac", "AAC"},
                                       {".webm", "webm", "libvpx-vp9", "VP9", "no-such-opus", "Opus"}};
  std::string error;
  EXPECT_FALSE(pc::clips::Clip::create((dir.path() / "a.mp4").string(), {}, error, lacking));
  EXPECT_EQ(error, "this FFmpeg cannot encode H.264 (no no-such-h264 encoder)");
  EXPECT_FALSE(pc::clips::Clip::create((dir.path() / "a.webm").string(), {}, error, lacking));
  EXPECT_EQ(error, "this FFmpeg cannot encode Opus (no no-such-opus encoder)");
  EXPECT_FALSE(fs::exists(dir.path() / "a.mp4"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.webm"));
}

// A disk full from the start refuses the clip before the game; one that
// fills during the run ends it with status 1, the part written before still
// playing.
TEST_F(Files, FullDiskEndsWithStatus1AndAPlayableStart) {
  // Linux's /dev/full opens for writing but fails each write with ENOSPC, so the link gives a full
  // disk under a name with a valid ending.
  fs::create_symlink("/dev/full", dir.path() / "full.mp4");
  fight::Result r = clip("full.mp4");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "z20: full.mp4: cannot write the video: No space left on device\n");
  EXPECT_EQ(r.out, "");

  // A file size limit stands in for a disk that fills after 64 KB.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // privileges.
  rlimit small = before;
  small.rlim_cur = 64 * 1024;
  // Writing past the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
  // the write fail with EFBIG, the "File too large" expected below.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  r = clip("cut.mp4");
  // The limit goes back before any check that can leave the test early, and before the whole clip
  // is written, which must not be cut as well.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "z20: cut.mp4: cannot write the video: File too large\n");
  pc::clips::ReadClip cut, whole;
  std::string error;
  const std::int64_t start[] = {0};
  ASSERT_TRUE(pc::clips::read_clip((dir.path() / "cut.mp4").string(), start, cut, error)) << error;
  EXPECT_EQ(cut.video_codec, "h264");
  EXPECT_GT(cut.times.size(), 10u);
  EXPECT_EQ(cut.pictures[0].size(), std::size_t{320 * 240 * 3});
  EXPECT_EQ(clip("whole.mp4").status, 0);
  ASSERT_TRUE(pc::clips::read_clip((dir.path() / "whole.mp4").string(), {}, whole, error)) << error;
  EXPECT_LT(cut.times.size(), whole.times.size());
}

}  // namespace
