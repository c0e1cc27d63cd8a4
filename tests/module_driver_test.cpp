// module_driver_test.cpp -- the S3M player under the sound driver and facade: the recording path
// pulls the same music that mix_music renders on its own, starting paused until resumed.
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/s3m_fixture.h"

#include <algorithm>

TEST_F(S3mTest, RecordingPullsTheModuleThroughTheFacade) {
    S3mWriterSong song = one_pattern_song(
        {ev(0, 0, s3m_note(4, 0), 1, -1, 'H', 0x46), ev(4, 1, s3m_note(5, 3), 1, 40)},
        s3m_square_sample(20000, 9, 100));
    std::filesystem::create_directories(dir / "audios");
    ASSERT_TRUE(s3m_write_file((dir / "audios" / "musique.s3m").string(), song));

    // What the player renders by itself, in the recorder's pieces of 315 frames.
    ASSERT_EQ(module_load((dir / "audios" / "musique.s3m").string().c_str()), 0);
    std::vector<int16_t> expected = render(315 * 20, 315);
    module_unload();
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 1000);

    sound_start_capture(); // without a card a virtual device runs
    ASSERT_EQ(music_load("audios\\musique.s3m"), SOUND_OK);
    std::vector<int16_t> got(315 * 20);
    sound_capture_pull(got.data(), 315);
    for (int i = 0; i < 315; i++) ASSERT_EQ(got[i], 0) << "loaded paused";
    music_resume();
    EXPECT_EQ(music_is_playing(), 1);
    for (int f = 0; f < 20; f++) sound_capture_pull(got.data() + 315 * f, 315);
    EXPECT_EQ(got, expected);
    music_unload();
    sound_stop();
}
