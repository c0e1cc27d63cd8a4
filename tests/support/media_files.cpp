// media_files.cpp -- runs mkmedia for the media tests and reads RIFF/WAVE files.
#include "support/media_files.h"

#include "platform/model/machine.h"
#include "support/test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// mkmedia is built beside the test programs.
std::string mkmedia_path() {
    // With an error code, an unreadable link does not throw but falls back to the current folder.
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./mkmedia";
    return (self.parent_path() / "mkmedia").string();
}

} // namespace

void media_remove(const std::string& dir) {
    std::error_code ec;
    // An empty name is what media_make_fresh returns on failure. Errors are dropped, as this also
    // runs from a destructor at program exit.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

std::string media_make_fresh() {
    std::string templ = (std::filesystem::temp_directory_path() / "mode13_media_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a zero byte.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    std::string dir = buf.data();
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
    std::string cmd;
    cmd.append(1, '"').append(mkmedia_path()).append("\" \"").append(dir).append(1, '"');
    // A failed run leaves no half-filled folder behind.
    if (std::system(cmd.c_str()) != 0) {
        media_remove(dir);
        return "";
    }
    return dir;
}

namespace {
// Holds the shared folder and removes it when the test program ends.
struct SharedMedia {
    std::string dir = media_make_fresh();
    ~SharedMedia() { media_remove(dir); }
};
} // namespace

const std::string& media_dir() {
    // Built on the first call and destroyed at program exit. A failed run is remembered too: later
    // calls return "" without trying again.
    static const SharedMedia shared;
    return shared.dir;
}

MediaBytes media_read(const std::string& path) {
    MediaBytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Walks the chunks until "data" is reached, skipping unknown ones. `ok` turns true only after
// samples were taken, so on failure the format fields may be filled while `ok` is false.
MediaWav media_parse_wav(const MediaBytes& b) {
    MediaWav w;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return w;
    size_t at = 12;
    bool fmt = false;
    while (at + 8 <= b.size()) {
        std::string id(b.begin() + at, b.begin() + at + 4);
        uint32_t size = media_u32(b, at + 4);
        size_t body = at + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            w.format = media_u16(b, body);
            w.channels = media_u16(b, body + 2);
            w.rate = media_u32(b, body + 4);
            w.bits = media_u16(b, body + 14);
            fmt = true;
        } else if (id == "data") {
            // The sample width comes from "fmt ", so that chunk has to precede the data.
            if (!fmt || body + size > b.size() || w.channels != 1) return w;
            if (w.bits == 16) {
                // A last odd byte is half a sample and is left out.
                for (size_t i = 0; i + 1 < size; i += 2)
                    w.samples.push_back(static_cast<int16_t>(media_u16(b, body + i)));
            } else if (w.bits == 8) {
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                for (size_t i = 0; i < size; i++)
                    w.samples.push_back(static_cast<int16_t>((b[body + i] - 128) * 256));
            } else {
                return w;
            }
            w.ok = true;
            return w;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte.
        at = body + size + (size & 1);
    }
    return w;
}

void media_boot() {
    MachineConfig config = test_machine_config();
    config.card = MachineCard::Absent;
    // The first use runs mkmedia here, before the machine boots.
    config.media_dir = media_dir();
    machine_boot(config);
}
