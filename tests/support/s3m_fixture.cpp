// s3m_fixture.cpp -- a test fixture that boots a headless machine and loads modules built in tests.
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

#include <unistd.h>

// Gives each test a machine booted without a sound card and a media folder of its own, named after
// the process and the test. A song built in memory becomes file bytes, then a file in that folder,
// and then goes through module_load. The test moves the player on by ticks or pulls mixed samples
// out with render. TearDown unloads the module while the machine is still up and removes the
// folder last.
void S3mTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir =
        std::filesystem::temp_directory_path() / ("mode13-s3m-" + std::to_string(::getpid()) + "-" +
                                                  info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Absent;
    c.media_dir = dir.string();
    machine_boot(c);
    module_set_rate(22050);
}

void S3mTest::TearDown() {
    module_unload();
    module_set_load_hook(nullptr);
    machine_shutdown();
    std::filesystem::remove_all(dir);
}

int S3mTest::load_bytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = (dir / name).string();
    EXPECT_TRUE(s3m_write_bytes(path, bytes));
    return module_load(path.c_str());
}

int S3mTest::load(const S3mWriterSong& song, const std::string& name) {
    return load_bytes(s3m_build(song), name);
}

void S3mTest::tick() {
    module_tick();
    // Read after module_tick, so a tick length changed by that tick counts at once.
    s3m_song.frames_left = s3m_song.frames_per_tick;
}

std::vector<int16_t> S3mTest::render(uint32_t frames, uint32_t piece) {
    std::vector<int16_t> out(frames);
    for (uint32_t i = 0; i < frames; i += piece) {
        // The last piece may be shorter: 600 frames in pieces of 256 give 256, 256 and 88. A piece
        // of 0 would never advance i.
        uint32_t n = frames - i < piece ? frames - i : piece;
        mix_music(out.data() + i, n);
    }
    return out;
}

S3mWriterSong one_pattern_song(std::vector<S3mWriterEvent> events, S3mWriterSample sample) {
    S3mWriterSong song;
    song.samples.push_back(std::move(sample));
    song.patterns = {std::move(events)};
    return song;
}
