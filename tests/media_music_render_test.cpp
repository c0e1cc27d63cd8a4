// The music module played by the show's own renderer (tools/s3mrender) and by openmpt123: one
// pass lasts more than two minutes, and the two renders agree by their loudness envelopes and
// note onsets. Skipped while either program is missing.
#include "support/audio_compare.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path beside_tests(const char* name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(name) : self.parent_path() / name;
}

TEST(MediaMusicRender, OwnRendererAndOpenmptAgree) {
    fs::path render = beside_tests("s3mrender");
    if (!fs::exists(render)) GTEST_SKIP() << "tools/s3mrender is not built";
    if (!audio_have_openmpt()) GTEST_SKIP() << "openmpt123 is not installed";
    const std::string& dir = media_dir();
    ASSERT_FALSE(dir.empty());
    std::string song = dir + "/audios/musique.s3m", ours = dir + "/ours.wav",
                theirs = dir + "/openmpt.wav";
    std::string a = audio_quoted(render.string()) + " " + audio_quoted(song) + " " +
                    audio_quoted(ours) + " > /dev/null";
    std::string b = audio_openmpt_command(song, theirs);
    ASSERT_EQ(std::system(a.c_str()), 0) << a;
    ASSERT_EQ(std::system(b.c_str()), 0) << b;
    MediaWav x = media_parse_wav(media_read(ours)), y = media_parse_wav(media_read(theirs));
    fs::remove(ours);
    fs::remove(theirs);
    ASSERT_TRUE(x.ok);
    ASSERT_TRUE(y.ok);
    ASSERT_EQ(x.rate, 22050u);
    // one pass of the song, until it wraps
    double seconds = double(x.samples.size()) / x.rate;
    EXPECT_GT(seconds, 120.0);
    EXPECT_NEAR(seconds, double(y.samples.size()) / y.rate, 1.0);
    // not clipped by the show's own mix
    size_t clipped = 0;
    for (int16_t v : x.samples) clipped += v >= 32767 || v <= -32768;
    EXPECT_LE(clipped, x.samples.size() / 10000);
    std::vector<double> ex = audio_envelope(x.samples), ey = audio_envelope(y.samples);
    size_t n = std::min(ex.size(), ey.size());
    ASSERT_GT(n, 1000u);
    double corr = audio_correlation(ex, ey, n);
    double agree = audio_onset_agreement(audio_onsets(ex, n), audio_onsets(ey, n));
    std::printf("musique.s3m: %.1f s, envelope correlation %.3f, onset agreement %.3f\n", seconds,
                corr, agree);
    EXPECT_GT(corr, 0.85);
    EXPECT_GT(agree, 0.5);
}

} // namespace
