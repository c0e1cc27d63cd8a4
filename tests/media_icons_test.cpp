// mkmedia --icons: the program's icon in the six sizes of the icon theme, each a PNG that zlib
// reads back, cut from the router picture with whole blocks averaged, the large ones sharp
// enlargements of the 64-pixel one, with transparent corners, and the same bytes on every run.
#include "support/media_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const int SIZES[] = {16, 32, 48, 64, 128, 256};

std::string icon_path(const std::string& root, int size) {
    const std::string n = std::to_string(size);
    return root + "/hicolor/" + n + "x" + n + "/apps/mode13.png";
}

uint32_t be32(const MediaBytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// An 8-bit RGBA PNG without interlace whose rows all use filter 0, as mkmedia writes them; any
// other file gives ok = false and says why.
struct Rgba {
    bool ok = false;
    std::string why;
    int w = 0, h = 0;
    MediaBytes px; // 4 bytes a pixel, row by row
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

Rgba decode_png(const MediaBytes& b) {
    Rgba img;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || !std::equal(sig, sig + 8, b.begin())) {
        img.why = "no PNG signature";
        return img;
    }
    MediaBytes z;
    bool ihdr = false, iend = false;
    for (size_t at = 8; at + 12 <= b.size() && !iend;) {
        const uint32_t len = be32(b, at);
        if (at + 12 + len > b.size()) break;
        const std::string type(b.begin() + static_cast<long>(at) + 4,
                               b.begin() + static_cast<long>(at) + 8);
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &b[at + 4], len + 4));
        if (crc != be32(b, at + 8 + len)) {
            img.why = "bad CRC in " + type;
            return img;
        }
        const size_t body = at + 8;
        if (type == "IHDR" && len == 13) {
            img.w = static_cast<int>(be32(b, body));
            img.h = static_cast<int>(be32(b, body + 4));
            if (b[body + 8] != 8 || b[body + 9] != 6 || b[body + 12] != 0) {
                img.why = "not 8-bit RGBA without interlace";
                return img;
            }
            ihdr = true;
        } else if (type == "IDAT") {
            z.insert(z.end(), b.begin() + static_cast<long>(body),
                     b.begin() + static_cast<long>(body + len));
        } else if (type == "IEND") {
            iend = true;
        }
        at = body + len + 4;
    }
    if (!ihdr || !iend || img.w <= 0 || img.h <= 0) {
        img.why = "missing IHDR or IEND";
        return img;
    }
    const size_t row = static_cast<size_t>(img.w) * 4 + 1;
    MediaBytes raw(row * static_cast<size_t>(img.h));
    uLongf n = raw.size();
    if (uncompress(raw.data(), &n, z.data(), static_cast<uLong>(z.size())) != Z_OK ||
        n != raw.size()) {
        img.why = "IDAT does not inflate to the picture's size";
        return img;
    }
    for (int y = 0; y < img.h; y++) {
        if (raw[y * row] != 0) {
            img.why = "a row filter other than none";
            return img;
        }
        img.px.insert(img.px.end(), raw.begin() + static_cast<long>(y * row + 1),
                      raw.begin() + static_cast<long>((y + 1) * row));
    }
    img.ok = true;
    return img;
}

// Runs mkmedia with the given arguments; its exit status.
int mkmedia(const std::string& args) {
    const std::string cmd =
        std::string("\"") + MODE13_BINARY_DIR + "/mkmedia\" " + args + " > /dev/null 2>&1";
    return std::system(cmd.c_str());
}

// A fresh folder of icons (a folder that mkmedia makes), removed at the end of the test.
struct IconDir {
    std::string tmp, root;
    IconDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "mode13_icons_XXXXXX").string();
        if (!mkdtemp(templ.data())) return;
        tmp = templ;
        if (mkmedia("--icons \"" + tmp + "/icons\"") == 0) root = tmp + "/icons";
    }
    ~IconDir() { media_remove(tmp); }
};

Rgba load(const std::string& root, int size) {
    return decode_png(media_read(icon_path(root, size)));
}

TEST(MediaIcons, SixSizesOfRgbaPngWithRoundTransparentCorners) {
    IconDir icons;
    ASSERT_FALSE(icons.root.empty()) << "mkmedia --icons failed";
    for (int size : SIZES) {
        SCOPED_TRACE(size);
        const Rgba img = load(icons.root, size);
        ASSERT_TRUE(img.ok) << img.why;
        EXPECT_EQ(img.w, size);
        EXPECT_EQ(img.h, size);
        // The four corner pixels are cut away; the middle of every edge and the centre are
        // opaque; nothing is half transparent.
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(img.at(c & 1 ? size - 1 : 0, c & 2 ? size - 1 : 0)[3], 0) << "corner " << c;
        EXPECT_EQ(img.at(size / 2, 0)[3], 255);
        EXPECT_EQ(img.at(0, size / 2)[3], 255);
        EXPECT_EQ(img.at(size - 1, size / 2)[3], 255);
        EXPECT_EQ(img.at(size / 2, size - 1)[3], 255);
        int partial = 0;
        for (size_t i = 3; i < img.px.size(); i += 4) partial += img.px[i] != 0 && img.px[i] != 255;
        EXPECT_EQ(partial, 0);
    }
}

// Icons of 16..64 pixels: each opaque pixel is the rounded mean of the block of the router
// picture (as the show loads it: 6-bit palette widened to 8 bits) that it stands for, the square
// of 192 pixels from column 64 of the top row.
TEST(MediaIcons, SmallSizesAverageWholeBlocksOfTheRouterPicture) {
    IconDir icons;
    ASSERT_FALSE(icons.root.empty());
    const std::string& media = media_dir();
    const MediaBytes raw = media_read(media + "/images/routeur.raw");
    const MediaBytes pal = media_read(media + "/images/routeur.pal");
    ASSERT_EQ(raw.size(), 64000u);
    ASSERT_EQ(pal.size(), 768u);
    for (int size : {16, 32, 48, 64}) {
        SCOPED_TRACE(size);
        const Rgba img = load(icons.root, size);
        ASSERT_TRUE(img.ok) << img.why;
        const int f = 192 / size;
        int checked = 0, wrong = 0;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                if (img.at(x, y)[3] == 0) continue;
                for (int k = 0; k < 3; k++) {
                    int sum = 0;
                    for (int v = 0; v < f; v++)
                        for (int u = 0; u < f; u++)
                            sum += (pal[3 * raw[(y * f + v) * 320 + 64 + x * f + u] + k] & 63) *
                                   255 / 63;
                    wrong += img.at(x, y)[k] != (sum + f * f / 2) / (f * f);
                }
                checked++;
            }
        }
        EXPECT_GT(checked, size * size * 9 / 10);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(MediaIcons, LargeSizesAreTheSixtyFourPixelIconEnlargedBlockForBlock) {
    IconDir icons;
    ASSERT_FALSE(icons.root.empty());
    const Rgba base = load(icons.root, 64);
    ASSERT_TRUE(base.ok) << base.why;
    for (int size : {128, 256}) {
        SCOPED_TRACE(size);
        const Rgba img = load(icons.root, size);
        ASSERT_TRUE(img.ok) << img.why;
        ASSERT_EQ(img.w, size);
        const int f = size / 64;
        int wrong = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                wrong += !std::equal(img.at(x, y), img.at(x, y) + 4, base.at(x / f, y / f));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(MediaIcons, TwoRunsWriteIdenticalBytes) {
    IconDir a, b;
    ASSERT_FALSE(a.root.empty());
    ASSERT_FALSE(b.root.empty());
    for (int size : SIZES) {
        const MediaBytes x = media_read(icon_path(a.root, size));
        EXPECT_FALSE(x.empty()) << size;
        EXPECT_TRUE(x == media_read(icon_path(b.root, size))) << size << " differs between runs";
    }
}

TEST(MediaIcons, FailsWithoutAFolderOrWhereItCannotWrite) {
    EXPECT_NE(mkmedia("--icons"), 0);
    EXPECT_NE(mkmedia("--icons /proc/mode13-icons"), 0);
}

} // namespace
