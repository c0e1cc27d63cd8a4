// mkmedia writes every media file of the show, and the same bytes on every run.
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// Holds mkmedia's output against a fixed list of relative paths. The tests compare the folder tree
// with FILES as a set, then read each listed file from two fresh builds and compare the bytes. The
// last test runs the program with no argument and expects a failing status.
const char* const FILES[] = {
    "images/routeur.raw", "images/routeur.pal", "images/mots.raw",    "images/mots.pal",
    "font2/font.raw",     "font2/16X16_F2.raw", "audios/clic.wav",    "audios/bip.wav",
    "audios/bourdon.wav", "audios/rot.wav",     "audios/rafale.wav",  "audios/tictac.wav",
    "audios/verre.wav",   "audios/elastiq.wav", "audios/crepite.wav", "audios/musique.s3m",
};

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> out;
    // Paths are taken relative to dir and written with forward slashes, so they match the spelling
    // in FILES; folders themselves are not listed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.insert(std::filesystem::relative(e.path(), dir).generic_string());
    return out;
}

TEST(MediaBuild, WritesExactlyTheShowsFiles) {
    const std::string& dir = media_dir();
    ASSERT_FALSE(dir.empty()) << "mkmedia did not run";
    std::set<std::string> expected(std::begin(FILES), std::end(FILES));
    EXPECT_EQ(listing(dir), expected);
}

TEST(MediaBuild, TwoRunsWriteIdenticalBytes) {
    std::string a = media_make_fresh(), b = media_make_fresh();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (const char* f : FILES) {
        MediaBytes x = media_read(a + "/" + f), y = media_read(b + "/" + f);
        // Two empty reads would compare equal, so emptiness is checked on its own.
        EXPECT_FALSE(x.empty()) << f;
        EXPECT_TRUE(x == y) << f << " differs between two runs";
    }
    media_remove(a);
    media_remove(b);
}

TEST(MediaBuild, RefusesAMissingFolderArgument) {
    std::string cmd = std::string("\"") + MODE13_BINARY_DIR + "/mkmedia\" > /dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

} // namespace
