// The music module played by the show's own renderer (tools/s3mrender) and by openmpt123: one
// pass lasts more than two minutes, and the two renders agree by their loudness envelopes and
// note onsets. Skipped while either program is missing.
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int WINDOW = 220; // 10 ms at 22050 Hz

fs::path beside_tests(const char* name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(name) : self.parent_path() / name;
}

bool have_openmpt() {
    return std::system("openmpt123 --version > /dev/null 2>&1") == 0;
}

// Loudness of each 10 ms window in dB.
std::vector<double> loudness(const std::vector<int16_t>& x) {
    std::vector<double> e;
    for (size_t i = 0; i + WINDOW <= x.size(); i += WINDOW) {
        double s = 0;
        for (int k = 0; k < WINDOW; k++) s += double(x[i + k]) * x[i + k];
        e.push_back(10 * std::log10(s / WINDOW + 1));
    }
    return e;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) ma += a[i], mb += b[i];
    ma /= double(n);
    mb /= double(n);
    double va = 0, vb = 0, c = 0;
    for (size_t i = 0; i < n; i++) {
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
        c += (a[i] - ma) * (b[i] - mb);
    }
    return va > 0 && vb > 0 ? c / std::sqrt(va * vb) : 0;
}

// Windows where the loudness jumps by 6 dB over the quietest of the three before (50 ms apart).
std::vector<size_t> onsets(const std::vector<double>& e, size_t n) {
    std::vector<size_t> o;
    double top = 0;
    for (size_t i = 0; i < n; i++) top = std::max(top, e[i]);
    for (size_t i = 3; i < n; i++) {
        double before = std::min({e[i - 1], e[i - 2], e[i - 3]});
        if (e[i] - before >= 6 && e[i] > top - 40 && (o.empty() || i - o.back() >= 5))
            o.push_back(i);
    }
    return o;
}

// F-measure of onsets matched within 30 ms.
double onset_agreement(const std::vector<size_t>& a, const std::vector<size_t>& b) {
    if (a.empty() && b.empty()) return 1;
    size_t matched = 0, j = 0;
    for (size_t i = 0; i < a.size(); i++) {
        while (j < b.size() && b[j] + 3 < a[i]) j++;
        if (j < b.size() && b[j] <= a[i] + 3) matched++, j++;
    }
    return 2.0 * double(matched) / double(a.size() + b.size());
}

TEST(MediaMusicRender, OwnRendererAndOpenmptAgree) {
    fs::path render = beside_tests("s3mrender");
    if (!fs::exists(render)) GTEST_SKIP() << "tools/s3mrender is not built";
    if (!have_openmpt()) GTEST_SKIP() << "openmpt123 is not installed";
    const std::string& dir = media_dir();
    ASSERT_FALSE(dir.empty());
    std::string song = dir + "/audios/musique.s3m", ours = dir + "/ours.wav",
                theirs = dir + "/openmpt.wav";
    std::string a = "\"" + render.string() + "\" \"" + song + "\" \"" + ours + "\" > /dev/null";
    std::string b = "openmpt123 --batch --quiet --no-progress --no-meters --samplerate 22050 "
                    "--channels 1 --no-float --stereo 0 --filter 2 --ramping 0 --repeat 0 "
                    "--dither 0 --ctl play.at_end=stop --force -o \"" +
                    theirs + "\" -- \"" + song + "\" > /dev/null 2>&1";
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
    std::vector<double> ex = loudness(x.samples), ey = loudness(y.samples);
    size_t n = std::min(ex.size(), ey.size());
    ASSERT_GT(n, 1000u);
    double corr = correlation(ex, ey, n);
    double agree = onset_agreement(onsets(ex, n), onsets(ey, n));
    std::printf("musique.s3m: %.1f s, envelope correlation %.3f, onset agreement %.3f\n", seconds,
                corr, agree);
    EXPECT_GT(corr, 0.85);
    EXPECT_GT(agree, 0.5);
}

} // namespace
