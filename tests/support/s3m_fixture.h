// s3m_fixture.h -- a test fixture that boots a headless machine and loads modules built in tests.
#pragma once

#include "platform/model/machine.h"
#include "sound/module.h"
#include "sound/s3m_player.h"
#include "support/s3m_writer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class S3mTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override;
    void TearDown() override;
    // Writes the song into the media folder and loads it; returns module_load's result.
    int load(const S3mWriterSong& song, const std::string& name = "song.s3m");
    int load_bytes(const std::vector<uint8_t>& bytes, const std::string& name = "song.s3m");
    // Runs one player tick as mix_music does, without rendering.
    void tick();
    // Runs n player ticks.
    void ticks(int n) {
        for (int i = 0; i < n; i++) tick();
    }
    std::vector<int16_t> render(uint32_t frames, uint32_t piece = 256);
    MusicChannel& channel(int ch) { return s3m_channels[ch]; }
};

// One event of a pattern.
inline S3mWriterEvent ev(int row, int channel, int note, int instrument, int volume = -1,
                         char command = 0, int parameter = 0) {
    S3mWriterEvent e;
    e.row = row;
    e.channel = channel;
    e.note = note;
    e.instrument = instrument;
    e.volume = volume;
    e.command = command ? s3m_cmd(command) : 0;
    e.parameter = parameter;
    return e;
}
// A command without note or volume.
inline S3mWriterEvent fx(int row, int channel, char command, int parameter) {
    return ev(row, channel, -1, 0, -1, command, parameter);
}
// A song with one channel-0 pattern of the given events and one sample.
S3mWriterSong one_pattern_song(std::vector<S3mWriterEvent> events,
                               S3mWriterSample sample = s3m_constant_sample(20000, 200));
