// gfx_media.cpp -- a machine booted over a media folder of the test's own.
#include "support/gfx_media.h"

#include "platform/model/machine.h"
#include "support/test_machine.h"
#include "video/video.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

void GfxMediaTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep tests that run at the same time apart. Any leftover
    // under that name is deleted first, so the folder starts empty.
    media = fs::temp_directory_path() / ("mode13-gfx-" + std::to_string(getpid()) + "-" +
                                         info->test_suite_name() + "-" + info->name());
    fs::remove_all(media);
    fs::create_directories(media);
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Absent;
    c.media_dir = media.string();
    machine_boot(c);
    ASSERT_EQ(video_alloc_back_buffer(), 1);
    std::memset(back_buffer, 0, SCREEN_BYTES);
}

void GfxMediaTest::TearDown() {
    // Undoes SetUp in reverse: buffer, machine, then the folder the machine was reading from.
    video_free_back_buffer();
    machine_shutdown();
    fs::remove_all(media);
}

std::string GfxMediaTest::write_media(const std::string& relative,
                                      const std::vector<uint8_t>& bytes) {
    fs::path p = media / relative;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be opened as soon as the name is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string dos = relative;
    for (char& ch : dos)
        if (ch == '/') ch = '\\';
    return dos;
}

std::vector<uint8_t> gfx_pattern(int width, int height) {
    std::vector<uint8_t> v(size_t(width) * size_t(height));
    // The remainder is 0 to 250, so values run from 1 to 251. At x = 36, y = 0 it is 252 % 251 + 1
    // = 2; a row repeats after 251 pixels.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            v[size_t(y) * width + x] = uint8_t((x * 7 + y * 13) % 251 + 1);
    return v;
}
