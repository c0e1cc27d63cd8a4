// instruments.cpp -- the synthesised instruments of the music module, as 8-bit samples.
//
// Tonal instruments are built from harmonics whose cycles fit their loops exactly, so the loops
// are seamless; each plays C-4 at 261.6 Hz (64 samples a cycle at a C4 speed of 16744 Hz).
// Drums are one-shot samples of decaying noise and swept sines.
#include "music.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int C4 = 16744; // 64 samples a cycle give C-4

int8_t clip8(int64_t v) {
    return static_cast<int8_t>(std::clamp<int64_t>(v, -127, 127));
}

// Sine of n * cycles / len turns, Q15; exact for len a power of two up to 65536.
int32_t harm(int64_t n, int64_t cycles, int64_t len) {
    return isin(static_cast<uint32_t>((n * cycles * 65536 / len) & 0xFFFF));
}

// Scales a buffer of Q15-ish values so that its peak is `peak` (of 127).
std::vector<int8_t> normalise(const std::vector<int64_t>& v, int peak) {
    int64_t m = 1;
    for (int64_t x : v) m = std::max<int64_t>(m, std::abs(x));
    std::vector<int8_t> out(v.size());
    for (size_t i = 0; i < v.size(); i++) out[i] = clip8(v[i] * peak / m);
    return out;
}

// A one-pole low-pass in Q16 run over a buffer.
void lowpass(std::vector<int64_t>& v, int32_t a) {
    int64_t y = 0;
    for (int64_t& x : v) {
        y += ((x - y) * a) >> 16;
        x = y;
    }
}

Instrument kick() {
    std::vector<int64_t> v(6000);
    uint32_t ph = 0;
    int64_t env = 65536, pitch = 65536;
    for (size_t i = 0; i < v.size(); i++) {
        // 160 Hz falling to 42 Hz
        int64_t hz = 42 + 118 * pitch / 65536;
        ph += static_cast<uint32_t>((hz << 32) / C4);
        v[i] = isin(ph >> 16) * env / 65536;
        if (i < 40) v[i] += (i & 2 ? 9000 : -9000) * (40 - int64_t(i)) / 40; // the beater's click
        env = env * 65380 / 65536;
        pitch = pitch * 65000 / 65536;
    }
    return {"kick", normalise(v, 124), 0, 0, false, 64, C4};
}

Instrument snare() {
    Rng rng(0x5AA3E);
    std::vector<int64_t> v(5200);
    uint32_t ph = 0;
    int64_t env_t = 65536, env_n = 65536;
    int64_t lp = 0, hp = 0;
    for (size_t i = 0; i < v.size(); i++) {
        ph += static_cast<uint32_t>((int64_t(185) << 32) / C4);
        int64_t n = rng.noise();
        lp += ((n - lp) * 30000) >> 16;
        hp = n - lp / 2; // brighter noise
        v[i] = isin(ph >> 16) * env_t / 65536 + hp * env_n / 65536;
        env_t = env_t * 65050 / 65536;
        env_n = env_n * 65330 / 65536;
    }
    return {"snare", normalise(v, 120), 0, 0, false, 52, C4};
}

Instrument hat(bool open) {
    Rng rng(open ? 0x0BE7 : 0xC105E);
    std::vector<int64_t> v(open ? 7000 : 1600);
    int64_t env = 65536, lp = 0;
    for (size_t i = 0; i < v.size(); i++) {
        int64_t n = rng.noise();
        lp += ((n - lp) * 26000) >> 16;
        v[i] = (n - lp) * env / 65536; // high-passed noise
        env = env * (open ? 65470 : 65000) / 65536;
    }
    return {open ? "open hat" : "closed hat",
            normalise(v, 110),
            0,
            0,
            false,
            static_cast<uint8_t>(open ? 30 : 36),
            22050};
}

// A bass with a sub octave: a bright attack settling into a darker loop of two cycles.
Instrument bass() {
    const int A = 2048, L = 128; // attack, then a loop of 128 samples (two cycles)
    std::vector<int64_t> v(A + L);
    for (int n = 0; n < A + L; n++) {
        int t = std::min(n, A);
        int64_t s = harm(n, 1, L) * 9 / 10; // sub octave
        for (int h = 1; h <= 10; h++) {
            // loop weight falls as 1/h^1.5; the attack is brighter
            int64_t w = 1000 / (h * h) + 2000 / (h * 3);
            int64_t bright = 1000 + (A - t) * (h > 2 ? 1400 : 0) / A;
            s += harm(n, 2 * h, L) * w * bright / 1000 / 1000 * 6 / 10;
        }
        v[n] = s;
    }
    return {"bass", normalise(v, 118), A, A + L, true, 48, C4};
}

// A pad of three detuned saws, with a slow attack leading into a loop of 4096 samples.
Instrument pad() {
    const int A = 4096, L = 4096;
    std::vector<int64_t> v(A + L);
    const int cyc[3] = {64, 63, 65};
    for (int n = 0; n < A + L; n++) {
        int64_t s = 0;
        for (int c : cyc)
            for (int h = 1; h <= 7; h++) s += harm(n, int64_t(c) * h, L) * 10 / (h * h + 2 * h);
        int64_t env = n < A ? int64_t(n) * n / A * 1000 / A : 1000;
        v[n] = s * env / 1000;
    }
    lowpass(v, 40000);
    return {"pad", normalise(v, 110), A, A + L, true, 30, C4};
}

// A lead: a pulse whose width sweeps once round the loop, band-limited to 10 harmonics.
Instrument lead() {
    const int L = 2048, K = 32; // 32 cycles in the loop
    std::vector<int64_t> v(L);
    for (int n = 0; n < L; n++) {
        // width 0.2 .. 0.5 of a cycle, sweeping once over the loop
        int64_t width = 22937 + (isin(static_cast<uint32_t>(n * 65536 / L)) + 32767) * 9830 / 65534;
        int64_t s = 0;
        for (int h = 1; h <= 10; h++) {
            // a pulse of width w is a saw minus a shifted saw
            int64_t a = harm(n, int64_t(K) * h, L);
            uint32_t shift = static_cast<uint32_t>((h * width) & 0xFFFF);
            int64_t b =
                isin(static_cast<uint32_t>(((int64_t(n) * K * h * 65536 / L) - shift) & 0xFFFF));
            s += (a - b) * 100 / (h * (h > 6 ? 2 : 1));
        }
        v[n] = s;
    }
    return {"lead", normalise(v, 100), 0, L, true, 40, C4};
}

// A bell: a sine modulated at 3.5 times its frequency, ringing down over two seconds.
Instrument bell() {
    const int N = 16384;
    std::vector<int64_t> v(N);
    int64_t env = 65536, index = 65536;
    for (int n = 0; n < N; n++) {
        uint32_t car = static_cast<uint32_t>(n) * (0xFFFFFFFFu / 64 + 1);
        uint32_t mod = static_cast<uint32_t>(uint64_t(n) * 7 * (0x100000000ull / 128));
        int64_t m = isin(mod >> 16) * index / 65536; // Q15
        v[n] = isin((car >> 16) + static_cast<uint32_t>(m * 3)) * env / 65536;
        if (n < 24) v[n] = v[n] * n / 24;
        env = env * 65520 / 65536;
        index = index * 65500 / 65536;
    }
    return {"bell", normalise(v, 112), 0, 0, false, 40, C4};
}

// A plucked string: a saw whose upper harmonics die away faster than its body.
Instrument pluck() {
    const int N = 7000;
    std::vector<int64_t> v(N);
    int64_t dec[12];
    for (int h = 0; h < 12; h++) dec[h] = 65536;
    for (int n = 0; n < N; n++) {
        int64_t s = 0;
        for (int h = 1; h <= 12; h++) {
            s += harm(n, h, 64) * dec[h - 1] / 65536 / h;
            dec[h - 1] = dec[h - 1] * (65536 - 9 - 7 * h) / 65536;
        }
        v[n] = n < 8 ? s * n / 8 : s;
    }
    return {"pluck", normalise(v, 112), 0, 0, false, 34, C4};
}

// A voice singing "ah": harmonics weighted by two formants, a slow chorus over a 4096 loop.
Instrument vox() {
    const int L = 4096;
    std::vector<int64_t> v(L);
    for (int n = 0; n < L; n++) {
        int64_t s = 0;
        for (int c : {64, 65}) {
            for (int h = 1; h <= 14; h++) {
                int f = 262 * h; // Hz of this harmonic at C-4
                int f1 = std::abs(f - 750), f2 = std::abs(f - 1150);
                int64_t w = 1000 * 300 / (300 + f1) + 600 * 300 / (300 + f2) + (h == 1 ? 400 : 0);
                s += harm(n, int64_t(c) * h, L) * w / 1000;
            }
        }
        v[n] = s;
    }
    return {"vox", normalise(v, 100), 0, L, true, 32, C4};
}

// Wind: band-limited noise in a loop, for risers with pitch slides.
Instrument wind() {
    const int L = 8192;
    Rng rng(0x217D);
    std::vector<int64_t> v(L);
    for (int64_t& x : v) x = rng.noise();
    // filtered twice round the loop so that it joins
    for (int pass = 0; pass < 2; pass++) {
        int64_t a = 0, b = 0;
        std::vector<int64_t> out(L);
        for (int r = 0; r < 2; r++)
            for (int n = 0; n < L; n++) {
                a += ((v[n] - a) * 9000) >> 16;
                b += ((a - b) * 9000) >> 16;
                if (r == 1) out[n] = a - b / 2;
            }
        v = out;
    }
    return {"wind", normalise(v, 100), 0, L, true, 28, C4};
}

} // namespace

std::vector<Instrument> music_instruments() {
    return {kick(), snare(), hat(false), hat(true), bass(), pad(),
            lead(), bell(),  pluck(),    vox(),     wind()};
}
