// module_compare_test.cpp -- renders S3M songs that this project did not write with s3mrender and
// with openmpt123, and compares the two by loudness envelopes and note onsets (gain-independent).
//
// The songs come from Debian game-data packages, fetched by .ci/steps.d/s3m.sh into
// <build>/s3m-songs (or the folder named by MODE13_S3M_SONGS). Without songs or openmpt123 the
// comparison is skipped; the measure itself is always tested.
#include "support/audio_compare.h"
#include "support/media_files.h"
#include "support/s3m_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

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
            best = std::max(best, audio_correlation(sa, sb, segment));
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
    std::vector<double> ea = audio_envelope(a), eb = audio_envelope(b);
    size_t n = std::min(ea.size(), eb.size());
    std::vector<size_t> oa = audio_onsets(ea, n), ob = audio_onsets(eb, n);
    return {double(n) * AUDIO_WINDOW / AUDIO_RATE,
            audio_correlation(ea, eb, n),
            audio_onset_agreement(oa, ob),
            oa.size(),
            ob.size(),
            aligned_correlation(ea, eb, n)};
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
    // Absolute: the loader looks for relative paths in the test machine's own media folder only.
    fs::path songs = fs::absolute(env ? fs::path(env) : fs::path(MODE13_BINARY_DIR) / "s3m-songs");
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
    if (!audio_have_openmpt()) GTEST_SKIP() << "openmpt123 is not installed";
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
        std::string render = audio_quoted(tool.string()) + " " + audio_quoted(song.string()) + " " +
                             audio_quoted(mine.string());
        std::string reference = audio_openmpt_command(song.string(), theirs.string());
        ASSERT_EQ(std::system(render.c_str()), 0) << render;
        ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
        MediaWav x = media_parse_wav(media_read(mine.string()));
        MediaWav y = media_parse_wav(media_read(theirs.string()));
        ASSERT_TRUE(x.ok) << mine;
        ASSERT_TRUE(y.ok) << theirs;
        Figures f = compare(x.samples, y.samples);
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
