// mkmedia -- makes every media file of the show from the code in this folder.
//
//   mkmedia DIR           writes DIR/audios, DIR/images and DIR/font2
//   mkmedia --icons DIR   writes the program's icon, cut from the router picture, as the PNG files
//                         DIR/hicolor/<n>x<n>/apps/mode13.png of a desktop's icon theme
//
// The output depends on nothing but this source: no clock, no unseeded randomness, no floating
// point, so every build writes the same bytes.
#include "icons.h"
#include "media.h"
#include "tools/png_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Output {
    const char* folder;
    const char* name;
    Bytes data;
};

int write_icons(const std::filesystem::path& root) {
    int failures = 0;
    for (const Icon& icon : make_icons()) {
        const std::string size = std::to_string(icon.size);
        const std::filesystem::path dir = root / "hicolor" / (size + "x" + size) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::filesystem::path path = dir / "mode13.png";
        if (!png_write(path.string(), icon.size, icon.size, 4, icon.rgba)) {
            std::fprintf(stderr, "mkmedia: cannot write %s\n", path.string().c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return write_icons(argv[2]);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mkmedia DIR | mkmedia --icons DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    Picture routeur = make_routeur();
    Picture mots = make_mots();
    std::vector<Output> outputs = {
        {"images", "routeur.raw", routeur.px},
        {"images", "routeur.pal", routeur.pal_bytes()},
        {"images", "mots.raw", mots.px},
        {"images", "mots.pal", mots.pal_bytes()},
        {"font2", "font.raw", make_font32().px},
        {"font2", "16X16_F2.raw", make_font16().px},
        {"audios", "clic.wav", make_wav_clic()},
        {"audios", "bip.wav", make_wav_bip()},
        {"audios", "bourdon.wav", make_wav_bourdon()},
        {"audios", "rot.wav", make_wav_rot()},
        {"audios", "rafale.wav", make_wav_rafale()},
        {"audios", "tictac.wav", make_wav_tictac()},
        {"audios", "verre.wav", make_wav_verre()},
        {"audios", "elastiq.wav", make_wav_elastiq()},
        {"audios", "crepite.wav", make_wav_crepite()},
        {"audios", "musique.s3m", make_musique()},
    };
    int failures = 0;
    for (const Output& o : outputs) {
        std::error_code ec;
        std::filesystem::create_directories(root / o.folder, ec);
        std::filesystem::path path = root / o.folder / o.name;
        if (!media_write_file(path.string(), o.data)) {
            std::fprintf(stderr, "mkmedia: cannot write %s\n", path.string().c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}
