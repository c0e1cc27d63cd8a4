// platform_dos_test.cpp -- DOS services of the modelled PC: DPMI blocks, file mapping, environment.
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "support/test_machine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

class DosTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mode13-dos-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "Audios");
        std::ofstream(dir / "Audios" / "MusiQue.S3M") << "module";
        MachineConfig c = test_machine_config();
        c.card = MachineCard::Absent;
        c.media_dir = dir.string();
        machine_boot(c);
    }
    void TearDown() override {
        machine_shutdown();
        fs::remove_all(dir);
    }
};

TEST_F(DosTest, MediaPathsMatchCaseInsensitivelyThroughBackslashes) {
    for (const char* path : {"audios\\musique.s3m", "AUDIOS\\MUSIQUE.S3M", "Audios/MusiQue.S3M"}) {
        FILE* f = pc_fopen(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        char buf[8] = {};
        EXPECT_EQ(std::fread(buf, 1, 6, f), 6u);
        EXPECT_STREQ(buf, "module");
        std::fclose(f);
    }
    EXPECT_EQ(pc_fopen("audios\\absent.wav", "rb"), nullptr);
    EXPECT_EQ(pc_fopen("audios\\..\\audios\\musique.s3m", "rb"), nullptr);
    EXPECT_EQ(pc_fopen("", "rb"), nullptr);
}

TEST_F(DosTest, AGivenMediaFolderIsTheOnlyPlaceLookedIn) {
    // A file in the current directory but not in the media folder the host named stays missing,
    // so a test's own media are never mixed with the show's.
    fs::path cwd = fs::current_path();
    fs::path other = dir.string() + "-cwd";
    fs::create_directories(other / "images");
    std::ofstream(other / "images" / "only.raw") << "x";
    fs::current_path(other);
    FILE* f = pc_fopen("images\\only.raw", "rb");
    fs::current_path(cwd);
    fs::remove_all(other);
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
}

TEST_F(DosTest, DpmiBlocksAllocateFreeAndRunOut) {
    uint16_t seg1, sel1, seg2, sel2;
    ASSERT_TRUE(pc_dpmi_alloc_dos(0x800, &seg1, &sel1)); // 32 KB
    ASSERT_TRUE(pc_dpmi_alloc_dos(0x800, &seg2, &sel2));
    EXPECT_NE(sel1, sel2);
    EXPECT_GE(seg2, seg1 + 0x800); // no overlap
    EXPECT_LE(uint32_t(seg2) * 16 + 0x8000, 0xA0000u);
    uint16_t seg3, sel3;
    EXPECT_FALSE(pc_dpmi_alloc_dos(0xFFFF, &seg3, &sel3)); // more than 640 KB
    EXPECT_TRUE(pc_dpmi_free_dos(sel1));
    EXPECT_FALSE(pc_dpmi_free_dos(sel1)); // freed twice
    ASSERT_TRUE(pc_dpmi_alloc_dos(0x800, &seg3, &sel3));
    EXPECT_EQ(seg3, seg1); // the freed space is reused
}

TEST_F(DosTest, BlasterDefaultsLikeAConfiguredPc) {
    unsetenv("BLASTER");
    EXPECT_STREQ(pc_getenv("BLASTER"), "A220 I5 D1 H5 T6");
    setenv("BLASTER", "", 1);
    EXPECT_STREQ(pc_getenv("BLASTER"), "");
    unsetenv("BLASTER");
}

// Without any media folder the show would run black and silent; the first media open after boot
// says where the folders were looked for, once, and the show goes on.
TEST(DosMedia, MissingMediaFoldersAreReportedOnceOnStandardError) {
    const fs::path base =
        fs::temp_directory_path() /
        ("mode13-media-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(base);
    fs::create_directories(base / "empty");
    fs::create_directories(base / "full" / "FONT2"); // one folder is enough, in any case
    const struct {
        fs::path dir;
        bool reported;
    } cases[] = {{base / "empty", true}, {base / "absent", true}, {base / "full", false}};
    for (const auto& c : cases) {
        MachineConfig m = test_machine_config();
        m.card = MachineCard::Absent;
        m.media_dir = c.dir.string();
        for (int boot = 0; boot < 2; boot++) { // each boot looks again
            machine_boot(m);
            ::testing::internal::CaptureStderr();
            FILE* first = pc_fopen("audios\\musique.s3m", "rb");
            FILE* second = pc_fopen("images\\mots.raw", "rb");
            FILE* written = pc_fopen((base / "out.avi").string().c_str(), "wb");
            const std::string err = ::testing::internal::GetCapturedStderr();
            machine_shutdown();
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(second, nullptr);
            ASSERT_NE(written, nullptr); // writing is not a media lookup
            std::fclose(written);
            if (c.reported) {
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                EXPECT_NE(err.find("audios, images, font2"), std::string::npos) << err;
                EXPECT_NE(err.find(c.dir.string()), std::string::npos) << err;
                EXPECT_NE(err.find("MODE13_MEDIA"), std::string::npos) << err;
            } else {
                EXPECT_EQ(err, "") << c.dir;
            }
        }
    }
    fs::remove_all(base);
}

// An output name is resolved once: a link leads to what it names (folders included), a chain
// through /dev or /proc must end at a device, and a name too long for its folder is refused.
TEST_F(DosTest, OutputNamesResolveThroughLinksOnce) {
    const fs::path real = fs::canonical(dir);
    std::ofstream(dir / "victim") << "keep";
    fs::create_directory_symlink(dir / "Audios", dir / "sub");
    fs::create_symlink("victim", dir / "rel.avi");
    fs::create_symlink(dir / "rel.avi", dir / "chain.avi");
    fs::create_symlink("/dev/null", dir / "null.avi");
    fs::create_symlink("loop2.avi", dir / "loop1.avi");
    fs::create_symlink("loop1.avi", dir / "loop2.avi");
    const std::string long_leaf(300, 'n');
    const struct {
        std::string name;
        int result;
        std::string resolved;
        PcFileKind kind;
    } cases[] = {
        {(dir / "new.avi").string(), 0, (real / "new.avi").string(), PC_FILE_NONE},
        {(dir / "rel.avi").string(), 0, (real / "victim").string(), PC_FILE_REGULAR},
        {(dir / "chain.avi").string(), 0, (real / "victim").string(), PC_FILE_REGULAR},
        {(dir / "sub" / "x.avi").string(), 0, (real / "Audios" / "x.avi").string(), PC_FILE_NONE},
        {(dir / "null.avi").string(), 0, "/dev/null", PC_FILE_DEVICE},
        {"/dev/null", 0, "/dev/null", PC_FILE_DEVICE},
        {(dir / "loop1.avi").string(), ELOOP, "", PC_FILE_NONE},
        {(dir / "nodir" / "x.avi").string(), ENOENT, "", PC_FILE_NONE},
        {(dir / long_leaf).string(), ENAMETOOLONG, "", PC_FILE_NONE},
        {"/proc/self/status", EPERM, "", PC_FILE_NONE},
        {"/dev/new.avi", EPERM, "", PC_FILE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[4096] = "unchanged";
        PcFileKind kind = PC_FILE_OTHER;
        ASSERT_EQ(pc_resolve_output(c.name.c_str(), out, sizeof out, &kind), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(std::string(out), c.resolved);
        EXPECT_EQ(kind, c.kind);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "rel.avi"));
    char small[8];
    PcFileKind kind;
    EXPECT_EQ(pc_resolve_output((dir / "new.avi").c_str(), small, sizeof small, &kind),
              ENAMETOOLONG);

    // Partial names: beside the final one, numbered, and the writer's own name where the final
    // one leaves no room for the suffix.
    const std::string full(251, 'f');
    const struct {
        std::string final_name;
        int n;
        std::string partial;
    } names[] = {
        {"/srv/v/show.avi", 1, "/srv/v/show.avi.part"},
        {"/srv/v/show.avi", 2, "/srv/v/show.avi.part2"},
        {"show.avi", 12, "show.avi.part12"},
        {(dir / full).string(), 1, (dir / "mode13.part").string()},
        {(dir / full).string(), 3, (dir / "mode13.part3").string()},
    };
    for (const auto& c : names) {
        char out[4096];
        ASSERT_TRUE(pc_partial_name(c.final_name.c_str(), c.n, out, sizeof out));
        EXPECT_EQ(std::string(out), c.partial);
    }
    EXPECT_FALSE(pc_partial_name("show.avi", 1, small, sizeof small));
    EXPECT_FALSE(pc_partial_name("show.avi", 0, small, sizeof small));
}

// Written, a name is never followed as a link, and nothing but a regular file is truncated; a
// device-only open refuses a file.
TEST_F(DosTest, WritesNeverFollowALink) {
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "link.avi");
    errno = 0;
    EXPECT_EQ(pc_fopen((dir / "link.avi").c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(pc_fopen((dir / "victim").c_str(), "wbd"), nullptr);
    EXPECT_EQ(errno, ENODEV);
    std::ifstream in(dir / "victim");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    FILE* dev = pc_fopen("/dev/null", "wbd");
    ASSERT_NE(dev, nullptr);
    std::fclose(dev);
    FILE* f = pc_fopen((dir / "victim").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(fs::file_size(dir / "victim"), 0u);
}
