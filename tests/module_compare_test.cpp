// module_compare_test.cpp -- renders S3M songs that this project did not write with s3mrender and
// with openmpt123, and compares the two by loudness envelopes and note onsets (gain-independent).
//
// The songs come from Debian game-data packages, fetched by .ci/steps.d/s3m.sh into
// <build>/s3m-songs (or the folder named by MODE13_S3M_SONGS). Without songs or openmpt123 the
// comparison is skipped; the measure itself is always tested.
#include "support/s3m_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr int WINDOW = 220; // 10 ms at 22050 Hz

std::vector<int16_t> read_wav(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out;
    if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF") return out;
    size_t i = 12;
    while (i + 8 <= d.size()) {
        uint32_t n = d[i + 4] | d[i + 5] << 8 | d[i + 6] << 16 | uint32_t(d[i + 7]) << 24;
        if (std::string(d.begin() + long(i), d.begin() + long(i) + 4) == "data") {
            size_t end = std::min(d.size(), i + 8 + size_t(n));
            for (size_t k = i + 8; k + 1 < end; k += 2)
                out.push_back(int16_t(d[k] | d[k + 1] << 8));
            break;
        }
        i += 8 + n + (n & 1);
    }
    return out;
}

// Loudness in dB of each 10 ms window.
std::vector<double> envelope(const std::vector<int16_t>& x) {
    std::vector<double> e;
    for (size_t i = 0; i + WINDOW <= x.size(); i += WINDOW) {
        double s = 0;
        for (int k = 0; k < WINDOW; k++) s += double(x[i + k]) * x[i + k];
        e.push_back(10 * std::log10(s / WINDOW + 1.0));
    }
    return e;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
    if (n == 0) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double va = 0, vb = 0, c = 0;
    for (size_t i = 0; i < n; i++) {
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
        c += (a[i] - ma) * (b[i] - mb);
    }
    return va > 0 && vb > 0 ? c / std::sqrt(va * vb) : 0;
}

// Note onsets: windows whose loudness rises by 6 dB or more over the quietest of the three before,
// at most 40 dB below the loudest window, at least 50 ms apart.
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

// F-measure of onsets that agree within 30 ms.
double onset_agreement(const std::vector<size_t>& a, const std::vector<size_t>& b) {
    if (a.empty() && b.empty()) return 1;
    size_t matched = 0, j = 0;
    for (size_t t : a) {
        while (j < b.size() && b[j] + 3 < t) j++;
        if (j < b.size() && b[j] <= t + 3) {
            matched++;
            j++;
        }
    }
    return 2.0 * double(matched) / double(a.size() + b.size());
}

// Envelope correlation that tolerates a song drifting in time (a player that lengthens one row
// shifts everything after it): the mean over 10 s segments of each segment's best correlation
// within +-1 s.
double aligned_correlation(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
    const size_t segment = 1000, reach = 100;
    double sum = 0;
    int count = 0;
    for (size_t s = 0; s + segment <= n; s += segment) {
        double best = -1;
        for (size_t off = 0; off <= 2 * reach; off++) {
            if (s + off < reach || s + off - reach + segment > b.size()) continue;
            std::vector<double> sa(a.begin() + long(s), a.begin() + long(s + segment));
            std::vector<double> sb(b.begin() + long(s + off - reach),
                                   b.begin() + long(s + off - reach + segment));
            best = std::max(best, correlation(sa, sb, segment));
        }
        sum += best;
        count++;
    }
    return count ? sum / count : 0;
}

struct Figures {
    double seconds, correlation, agreement;
    size_t onsets_a, onsets_b;
    double aligned;
};

Figures compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<double> ea = envelope(a), eb = envelope(b);
    size_t n = std::min(ea.size(), eb.size());
    std::vector<size_t> oa = onsets(ea, n), ob = onsets(eb, n);
    return {double(n) * WINDOW / 22050.0,
            correlation(ea, eb, n),
            onset_agreement(oa, ob),
            oa.size(),
            ob.size(),
            aligned_correlation(ea, eb, n)};
}

bool have_command(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

} // namespace

TEST_F(S3mTest, ComparisonMeasureIsGainIndependentAndSeesDifferences) {
    S3mWriterSong song;
    song.speed = 3;
    song.samples = {s3m_square_sample(600, 20, 100)}; // 70 ms notes, 240 ms apart
    for (int row = 0; row < 64; row += 4)
        song.patterns[0].push_back(ev(row, 0, s3m_note(4, row % 12), 1));
    ASSERT_EQ(load(song), 0);
    std::vector<int16_t> a = render(22050 * 3);
    std::vector<int16_t> half(a.size());
    for (size_t i = 0; i < a.size(); i++) half[i] = int16_t(a[i] / 2);
    Figures same = compare(a, half);
    EXPECT_GT(same.correlation, 0.999);
    EXPECT_EQ(same.agreement, 1.0);
    EXPECT_EQ(same.onsets_a, 12u); // notes every 240 ms; the one at 0 s has nothing before it

    // The same song half a row late: the envelopes no longer line up.
    std::vector<int16_t> late(a.size(), 0);
    std::copy(a.begin(), a.end() - 441 * 6, late.begin() + 441 * 6);
    Figures shifted = compare(a, late);
    EXPECT_LT(shifted.correlation, 0.5);
    EXPECT_LT(shifted.agreement, 0.2);
    // A drift is not a difference of sound: aligned segments still match.
    std::vector<int16_t> a12(a), late12(late);
    for (int k = 0; k < 4; k++) {
        a12.insert(a12.end(), a.begin(), a.end());
        late12.insert(late12.end(), late.begin(), late.end());
    }
    EXPECT_GT(compare(a12, late12).aligned, 0.9);
}

TEST_F(S3mTest, SongsRenderLikeOpenMpt) {
    const char* env = std::getenv("MODE13_S3M_SONGS");
    fs::path songs = env ? fs::path(env) : fs::path(MODE13_BINARY_DIR) / "s3m-songs";
    fs::path tool = fs::path(MODE13_BINARY_DIR) / "s3mrender";
    std::vector<fs::path> files;
    if (fs::is_directory(songs)) {
        for (const auto& e : fs::recursive_directory_iterator(songs)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (e.is_regular_file() && ext == ".s3m") files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) GTEST_SKIP() << "no S3M songs in " << songs;
    if (!have_command("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
    ASSERT_TRUE(fs::exists(tool)) << tool;

    std::vector<double> correlations;
    for (const fs::path& song : files) {
        // Classic-mode songs only: openmpt123 plays extended-mode commands its own way.
        ASSERT_EQ(module_load(song.string().c_str()), 0) << song;
        bool extended = s3m_song.extended_mode;
        module_unload();
        if (extended) {
            std::printf("%-24s extended mode, not compared\n", song.filename().c_str());
            continue;
        }
        fs::path mine = dir / "mine.wav", theirs = dir / "theirs.wav";
        std::string render = quoted(tool) + " " + quoted(song) + " " + quoted(mine);
        std::string reference =
            "openmpt123 --batch --quiet --no-progress --no-meters --samplerate 22050 --channels 1 "
            "--no-float --stereo 0 --filter 2 --ramping 0 --repeat 0 --dither 0 "
            "--ctl play.at_end=stop --force -o " +
            quoted(theirs) + " -- " + quoted(song) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(render.c_str()), 0) << render;
        ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
        Figures f = compare(read_wav(mine), read_wav(theirs));
        std::printf("%-16s %6.1f s  envelope correlation %.3f (aligned per 10 s: %.3f)  "
                    "onsets %zu/%zu agree %.3f\n",
                    song.filename().c_str(), f.seconds, f.correlation, f.aligned, f.onsets_a,
                    f.onsets_b, f.agreement);
        std::fflush(stdout);
        RecordProperty(song.filename().string() + "_correlation", std::to_string(f.correlation));
        RecordProperty(song.filename().string() + "_onsets", std::to_string(f.agreement));
        EXPECT_GT(f.seconds, 5.0) << song;
        // Every song is recognisably the same music; a broken player scores near 0.
        EXPECT_GT(f.correlation, 0.3) << song;
        correlations.push_back(f.correlation);
    }
    if (correlations.empty()) GTEST_SKIP() << "no classic-mode songs";
    std::sort(correlations.begin(), correlations.end());
    EXPECT_GT(correlations[correlations.size() / 2], 0.9); // most songs match closely
}
