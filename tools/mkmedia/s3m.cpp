// s3m.cpp -- writes a song as a Scream Tracker 3 module.
//
// Layout: the 0x60-byte header, the order list, the instrument and pattern parapointers, then each
// instrument header, its sample data and each packed pattern, every block on a 16-byte paragraph.
#include "music.h"

#include <cstring>

namespace {

struct Writer {
    Bytes b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; i++) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void align() {
        while (b.size() % 16) u8(0);
    }
    void put16(size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

Bytes pack_pattern(const Pattern& p) {
    Bytes out;
    for (int row = 0; row < 64; row++) {
        for (int ch = 0; ch < MUSIC_CHANNELS; ch++) {
            const Cell& c = p.cell[row][ch];
            uint8_t what = static_cast<uint8_t>(ch);
            if (c.note != 255 || c.instrument) what |= 0x20;
            if (c.volume != 255) what |= 0x40;
            if (c.command) what |= 0x80;
            if (what == ch) continue;
            out.push_back(what);
            if (what & 0x20) {
                out.push_back(c.note);
                out.push_back(c.instrument);
            }
            if (what & 0x40) out.push_back(c.volume);
            if (what & 0x80) {
                out.push_back(c.command);
                out.push_back(c.param);
            }
        }
        out.push_back(0);
    }
    return out;
}

} // namespace

Bytes s3m_write(const Song& song) {
    Writer w;
    std::vector<uint8_t> orders = song.orders;
    orders.push_back(255); // end of the song: the player wraps to the first order
    if (orders.size() % 2) orders.push_back(255);
    const size_t ni = song.instruments.size(), np = song.patterns.size();

    w.text(song.title, 28);
    w.u8(0x1A);
    w.u8(16); // module type: ST3
    w.u16(0);
    w.u16(static_cast<uint32_t>(orders.size()));
    w.u16(static_cast<uint32_t>(ni));
    w.u16(static_cast<uint32_t>(np));
    w.u16(0);      // flags
    w.u16(0x1320); // Scream Tracker 3.20
    w.u16(2);      // unsigned samples
    w.text("SCRM", 4);
    w.u8(song.global_volume);
    w.u8(song.speed);
    w.u8(song.tempo);
    w.u8(song.master_volume); // bit 7 clear: mono
    w.u8(16);                 // ultra-click removal as Scream Tracker 3.2 writes it
    w.u8(0);                  // no panning table
    w.text("", 8);
    w.u16(0); // special
    // channel settings: left and right channels alternately, the rest unused
    for (int ch = 0; ch < 32; ch++)
        w.u8(ch < MUSIC_CHANNELS ? static_cast<uint32_t>((ch & 1) ? 8 + ch / 2 : ch / 2) : 255);
    for (uint8_t o : orders) w.u8(o);
    size_t ins_ptrs = w.b.size();
    for (size_t i = 0; i < ni; i++) w.u16(0);
    size_t pat_ptrs = w.b.size();
    for (size_t i = 0; i < np; i++) w.u16(0);

    for (size_t i = 0; i < ni; i++) {
        const Instrument& ins = song.instruments[i];
        w.align();
        size_t header = w.b.size();
        w.put16(ins_ptrs + 2 * i, static_cast<uint32_t>(header / 16));
        w.u8(1); // sample
        w.text(ins.name, 12);
        size_t memseg = w.b.size();
        w.u8(0);
        w.u16(0);
        w.u32(static_cast<uint32_t>(ins.data.size()));
        w.u32(ins.loop ? ins.loop_start : 0);
        w.u32(ins.loop ? ins.loop_end : 0);
        w.u8(ins.volume);
        w.u8(0);
        w.u8(0); // not packed
        w.u8(ins.loop ? 1 : 0);
        w.u32(ins.c4speed);
        w.u32(0);
        w.u16(1); // the sample address Scream Tracker writes for a Sound Blaster
        w.u16(0);
        w.u32(0);
        w.text(ins.name, 28);
        w.text("SCRS", 4);
        w.align();
        size_t para = w.b.size() / 16;
        w.b[memseg] = static_cast<uint8_t>(para >> 16);
        w.put16(memseg + 1, static_cast<uint32_t>(para & 0xFFFF));
        for (int8_t s : ins.data) w.u8(static_cast<uint8_t>(s + 128));
    }
    for (size_t i = 0; i < np; i++) {
        w.align();
        w.put16(pat_ptrs + 2 * i, static_cast<uint32_t>(w.b.size() / 16));
        Bytes packed = pack_pattern(song.patterns[i]);
        w.u16(static_cast<uint32_t>(packed.size() + 2)); // the length counts its own two bytes
        w.b.insert(w.b.end(), packed.begin(), packed.end());
    }
    // a zero paragraph at the end, so that a reader taking the length word as the data length
    // still finds the bytes it asks for
    w.align();
    w.text("", 16);
    return w.b;
}
