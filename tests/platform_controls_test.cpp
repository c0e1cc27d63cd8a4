// platform_controls_test.cpp -- the viewer's controls: pause (machine time and the sound queue
// hold, the paced tick goes on without catching up, a stop request ends it), mute, and the
// screenshot's PNG files.
#include "platform/frontends/png.h"
#include "platform/model/frontend.h"
#include "platform/model/machine.h"
#include "platform/model/machine_internal.h"
#include "platform/pc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> ticks{0};

void count_isr() {
    ticks++;
    pc_outb(0x20, 0x20);
}

// PIT channel 0 in mode 3 over 1193 counts: about 1 kHz.
void start_1khz_timer() {
    pc_cli();
    pc_set_vector(8, count_isr);
    pc_outb(0x43, 0x36);
    pc_outb(0x40, 0xA9);
    pc_outb(0x40, 0x04);
    pc_sti();
}

MachineConfig config_for(MachineClock clock) {
    MachineConfig c;
    c.clock = clock;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    return c;
}

// A paced machine runs unpaced until the show first presents a picture; this presents one.
void present_first_picture() {
    pc_bios_set_mode(0x13);
    const uint8_t pixel = 1;
    pc_mem_write(PC_VGA_MEMORY, &pixel, 1);
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Halts until `ms` of host time have passed.
void halt_for_ms(double ms) {
    const auto t0 = Clock::now();
    while (ms_since(t0) < ms) pc_sti_hlt();
}

} // namespace

TEST(PlatformPause, MachineTimeHoldsAndTheTickGoesOnWithoutCatchingUp) {
    machine_boot(config_for(MachineClock::Paced));
    present_first_picture();
    start_1khz_timer();
    halt_for_ms(30);
    ASSERT_TRUE(machine_pause(true));
    EXPECT_TRUE(machine_paused());
    std::thread resume([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        machine_pause(false);
    });
    const uint64_t m0 = machine_time_ns();
    const int ticks0 = ticks.load();
    const auto t0 = Clock::now();
    pc_sti_hlt(); // held until the resume
    const double held_ms = ms_since(t0);
    resume.join();
    EXPECT_GE(held_ms, 250.0);
    // The next timer interrupt at most: nothing moved while paused.
    EXPECT_LE(machine_time_ns() - m0, 1100000u);
    EXPECT_LE(ticks.load() - ticks0, 1);
    EXPECT_FALSE(machine_paused());
    // Afterwards the machine keeps to the host's pace: one tick a millisecond, no burst for the
    // 300 ms the pause took (a machine that caught up would deliver them in the first moments).
    // The margin allows for a flow a few ms late at the start (a slow or loaded host), which
    // catches up as any paced flow does.
    ticks = 0;
    const uint64_t m1 = machine_time_ns();
    const auto t1 = Clock::now();
    halt_for_ms(100);
    const double host_ms = ms_since(t1);
    const double machine_ms = double(machine_time_ns() - m1) / 1e6;
    EXPECT_LE(machine_ms, host_ms + 20);
    EXPECT_GE(machine_ms, 90.0);
    EXPECT_LE(ticks.load(), int(host_ms) + 20);
    machine_shutdown();
}

TEST(PlatformPause, APauseTheFlowDidNotSeeStillLeavesNoCatchUp) {
    machine_boot(config_for(MachineClock::Paced));
    present_first_picture();
    start_1khz_timer();
    halt_for_ms(10);
    // The flow is busy elsewhere while the viewer pauses and resumes.
    machine_pause(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    machine_pause(false);
    ticks = 0;
    const auto t0 = Clock::now();
    halt_for_ms(50);
    EXPECT_LE(ticks.load(), int(ms_since(t0)) + 20); // not the 200 the pause took
    machine_shutdown();
}

TEST(PlatformPause, AStopRequestEndsAPausedWait) {
    struct Case {
        const char* name;
        void (*request)();
    } cases[] = {
        {"window closed", machine_request_quit},
        {"signal", machine_signal_quit}, // cannot notify: seen by the wait's poll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_boot(config_for(MachineClock::Paced));
        present_first_picture();
        start_1khz_timer();
        machine_pause(true);
        std::thread stop([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.request();
        });
        const auto t0 = Clock::now();
        pc_sti_hlt();
        const double waited = ms_since(t0);
        stop.join();
        EXPECT_GE(waited, 40.0);
        EXPECT_LT(waited, 1000.0);
        EXPECT_FALSE(machine_paused());
        machine_shutdown();
    }
}

TEST(PlatformPause, TheHostClockCannotPause) {
    machine_boot(config_for(MachineClock::Host));
    EXPECT_FALSE(machine_pause(true));
    EXPECT_FALSE(machine_paused());
    machine_shutdown();
}

// The audio device's side: paused it plays silence and leaves the queue as it was; muted it
// plays silence while the queue goes on; otherwise it plays the queue.
TEST(PlatformPause, PauseKeepsTheSoundQueueAndMuteOnlySilencesIt) {
    machine_boot(config_for(MachineClock::Paced));
    the_machine->queues_audio = true; // as when a device plays the card (none in a headless test)
    std::vector<int16_t> ramp(AudioQueue::TARGET_MIN);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(100 + i);
    audio_queue_push(&the_machine->audio_queue, ramp.data(), uint32_t(ramp.size()));
    const uint64_t full = audio_queue_size(&the_machine->audio_queue);
    struct Case {
        bool paused, muted;
        bool sound;   // anything but silence played
        bool drained; // frames taken from the queue
    } cases[] = {
        {true, false, false, false},
        {true, true, false, false},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paused) + " " + std::to_string(c.muted));
        machine_pause(c.paused);
        machine_mute(c.muted);
        EXPECT_EQ(machine_muted(), c.muted);
        const uint64_t before = audio_queue_size(&the_machine->audio_queue);
        std::vector<int16_t> out(256, int16_t(-1));
        machine_audio_pull(out.data(), 256, 22050);
        bool sound = false;
        for (int16_t s : out) sound |= s != 0;
        EXPECT_EQ(sound, c.sound);
        EXPECT_EQ(audio_queue_size(&the_machine->audio_queue) < before, c.drained);
    }
    EXPECT_LT(audio_queue_size(&the_machine->audio_queue), full);
    machine_shutdown();
}

// ---- Screenshots
// ---------------------------------------------------------------------------------

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Decodes an 8-bit RGB PNG without filters (what the encoder writes), checking every chunk's CRC
// and the zlib stream (its Adler-32 included) with zlib itself.
bool decode_rgb(const std::vector<uint8_t>& png, int* w, int* h, std::vector<uint8_t>* rgb) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return false;
    std::vector<uint8_t> idat;
    bool ended = false;
    for (size_t at = 8; at + 12 <= png.size() && !ended;) {
        const uint32_t n = be32(&png[at]);
        if (at + 12 + n > png.size()) return false;
        const uint8_t* type = &png[at + 4];
        if (crc32(0, type, n + 4) != be32(&png[at + 8 + n])) return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            *w = int(be32(type + 4));
            *h = int(be32(type + 8));
            if (type[12] != 8 || type[13] != 2 || type[16] != 0) return false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.insert(idat.end(), type + 4, type + 4 + n);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + n;
    }
    if (!ended || *w <= 0 || *h <= 0) return false;
    const size_t row = size_t(*w) * 3;
    std::vector<uint8_t> raw(size_t(*h) * (row + 1));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) != Z_OK ||
        size != raw.size())
        return false;
    rgb->clear();
    for (int y = 0; y < *h; y++) {
        if (raw[size_t(y) * (row + 1)] != 0) return false;
        const uint8_t* r = &raw[size_t(y) * (row + 1) + 1];
        rgb->insert(rgb->end(), r, r + row);
    }
    return true;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(PlatformScreenshot, ThePngsHoldThePictureThroughTheDac) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mode13-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    machine_boot(config_for(MachineClock::Virtual));
    pc_bios_set_mode(0x13);
    // Every DAC level from 0 to 63 in some entry, on each channel.
    pc_outb(0x3C8, 0);
    for (int i = 0; i < 256; i++) {
        pc_outb(0x3C9, uint8_t(i % 64));
        pc_outb(0x3C9, uint8_t((i * 7) % 64));
        pc_outb(0x3C9, uint8_t(63 - i % 64));
    }
    std::vector<uint8_t> picture(64000);
    for (int i = 0; i < 64000; i++) picture[size_t(i)] = uint8_t(i % 320 + i / 320 * 3);
    pc_mem_write(PC_VGA_MEMORY, picture.data(), picture.size());
    ASSERT_LT(machine_time_ns(), 1234567890u);
    machine_advance_ns(1234567890 - machine_time_ns()); // named with the machine time
    const std::string expected_name = "mode13-000001.234";

    std::vector<std::string> written;
    ASSERT_EQ(machine_screenshot(dir.c_str(), 3, &written), 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (dir / (expected_name + ".png")).string());
    EXPECT_EQ(written[1], (dir / (expected_name + "-x3.png")).string());

    // What the display shows, through the DAC: 6 bits widened to 8 (63 -> 255).
    uint8_t pixels[64000], dac[768];
    machine_snapshot(pixels, dac);
    // Widened as a recording's frames are: the top bits repeated below.
    auto level = [](uint8_t six) { return uint8_t(six << 2 | six >> 4); };
    std::vector<uint8_t> expected(192000);
    for (int i = 0; i < 64000; i++)
        for (int c = 0; c < 3; c++) expected[size_t(3 * i + c)] = level(dac[3 * pixels[i] + c]);
    EXPECT_EQ(level(63), 255);

    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(decode_rgb(read_file(written[0]), &w, &h, &rgb));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(rgb == expected);

    // At the window's scale: 960x720, the 200 lines shown as 720.
    ASSERT_TRUE(decode_rgb(read_file(written[1]), &w, &h, &rgb));
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 720);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                wrong += rgb[size_t((y * w + x) * 3 + c)] !=
                         expected[size_t(((y * 200 / 720) * 320 + x / 3) * 3 + c)];
    EXPECT_EQ(wrong, 0);

    // Outside mode 0x13 the window shows black, and so does the screenshot.
    pc_bios_set_mode(0x03);
    written.clear();
    machine_advance_ns(1000000);
    ASSERT_EQ(machine_screenshot(dir.c_str(), 1, &written), 0);
    ASSERT_TRUE(decode_rgb(read_file(written[0]), &w, &h, &rgb));
    EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), long(rgb.size()));

    // A folder that does not exist: a result code, no file.
    written.clear();
    EXPECT_EQ(machine_screenshot((dir / "missing").c_str(), 2, &written), 1);
    EXPECT_TRUE(written.empty());
    machine_shutdown();
    std::filesystem::remove_all(dir);
}

TEST(PlatformScreenshot, TheEncoderMatchesZlibsChecksums) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 131 + i / 7);
    for (size_t n : {size_t(0), size_t(1), size_t(5552), size_t(5553), data.size()}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(png_crc32(0, data.data(), n), uint32_t(crc32(0, data.data(), uInt(n))));
        EXPECT_EQ(png_adler32(1, data.data(), n), uint32_t(adler32(1, data.data(), uInt(n))));
    }
    // A picture of one pixel and one larger than a stored block (65535 bytes).
    for (int w : {1, 400}) {
        SCOPED_TRACE(w);
        std::vector<uint8_t> rgb(size_t(w) * 300 * 3);
        for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(i * 7);
        int dw = 0, dh = 0;
        std::vector<uint8_t> back;
        ASSERT_TRUE(decode_rgb(png_encode_rgb(w, 300, rgb.data()), &dw, &dh, &back));
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, 300);
        EXPECT_TRUE(back == rgb);
    }
    EXPECT_TRUE(png_encode_rgb(0, 10, nullptr).empty());
}
