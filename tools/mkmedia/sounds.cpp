// sounds.cpp -- the show's sound effects (audios\*.wav), 16-bit mono at 22050 Hz.
//
// Each sound is synthesised from oscillators, filtered noise and decaying envelopes in integer
// and fixed-point arithmetic. The three looped sounds (the drone, the clock and the fire) are
// built to be periodic over their whole length, so that the last sample runs on into the first.
#include "media.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int RATE = 22050;

int ms(int m) {
    return m * RATE / 1000;
}

// Phase increment (32-bit turn) of a frequency given in millihertz.
uint32_t inc_mhz(int64_t mhz) {
    return static_cast<uint32_t>((mhz << 32) / (int64_t(RATE) * 1000));
}

// Sine of a 32-bit phase, Q15.
int32_t osc(uint32_t phase) {
    return isin(phase >> 16);
}

// Exponential decay per sample for a time constant in samples, Q16 (about 1 - 1/n).
int32_t decay_k(int n) {
    return 65536 - 65536 / std::max(2, n);
}

// A state-variable filter (Chamberlin) in Q16; stable for cut-offs below a sixth of the rate.
struct Svf {
    int32_t f = 0, q = 0; // 2 sin(pi fc / fs) and damping, Q16
    int32_t low = 0, band = 0, high = 0;
    Svf(int fc_hz, int damping_q16) {
        f = isin(static_cast<uint32_t>(int64_t(fc_hz) * 65536 / (2 * RATE))) * 4;
        q = damping_q16;
    }
    void step(int32_t x) {
        low += static_cast<int32_t>((int64_t(f) * band) >> 16);
        high = x - low - static_cast<int32_t>((int64_t(q) * band) >> 16);
        band += static_cast<int32_t>((int64_t(f) * high) >> 16);
    }
};

// One-pole low-pass, coefficient Q16.
struct OnePole {
    int32_t a, y = 0;
    explicit OnePole(int32_t coef) : a(coef) {}
    int32_t step(int32_t x) {
        y += static_cast<int32_t>((int64_t(x - y) * a) >> 16);
        return y;
    }
};

int16_t sat(int32_t v) {
    return static_cast<int16_t>(clampi(v, -32767, 32767));
}

// Soft limiter above about 24000, so that peaks round off instead of clipping hard.
int16_t soft(int32_t v) {
    int32_t a = std::abs(v);
    if (a > 24000) a = 24000 + (a - 24000) * 8765 / (a - 24000 + 8765);
    return sat(v < 0 ? -a : a);
}

// Fades the last n samples to zero so that a one-shot ends silent.
void fade_tail(std::vector<int32_t>& s, int n) {
    int len = static_cast<int>(s.size());
    for (int i = 0; i < n && i < len; i++) {
        int k = len - 1 - i;
        s[k] = static_cast<int32_t>(int64_t(s[k]) * i / n);
    }
}

// The sound at a level of num/den, rounded off by the limiter, as a WAV file.
Bytes to_wav(const std::vector<int32_t>& s, int num = 1, int den = 1) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); i++)
        out[i] = soft(static_cast<int32_t>(int64_t(s[i]) * num / den));
    return wav_from_samples(out, RATE);
}

} // namespace

// A key click: a bright tick of filtered noise over a short high ping and a soft thump.
Bytes make_wav_clic() {
    std::vector<int32_t> s(ms(45));
    Rng rng(0xC11C);
    Svf hp(3000, 40000);
    int32_t env = 1 << 16, env2 = 1 << 16;
    uint32_t ph1 = 0, ph2 = 0;
    for (size_t i = 0; i < s.size(); i++) {
        hp.step(rng.noise());
        int32_t v = static_cast<int32_t>((int64_t(hp.high) * env) >> 16) * 3 / 4;
        v += static_cast<int32_t>((int64_t(osc(ph1)) * env) >> 17);
        v += static_cast<int32_t>((int64_t(osc(ph2)) * env2) >> 17);
        ph1 += inc_mhz(3400000);
        ph2 += inc_mhz(190000);
        env = static_cast<int32_t>((int64_t(env) * decay_k(ms(2) + 10)) >> 16);
        env2 = static_cast<int32_t>((int64_t(env2) * decay_k(ms(7))) >> 16);
        s[i] = i < 6 ? v * static_cast<int32_t>(i) / 6 : v;
    }
    fade_tail(s, ms(10));
    return to_wav(s, 2, 5); // typed thirty times a second over the music
}

// A soft two-note chime for a new chat message: A5 then E6, sine with a little second harmonic.
Bytes make_wav_bip() {
    std::vector<int32_t> s(ms(520), 0);
    struct Note {
        int start, mhz;
    };
    const Note notes[2] = {{0, 880000}, {ms(110), 1318510}};
    for (const Note& n : notes) {
        uint32_t ph = 0;
        int64_t env = 0;
        int attack = ms(5);
        for (int i = n.start; i < static_cast<int>(s.size()); i++) {
            int t = i - n.start;
            if (t < attack)
                env = (int64_t(t) << 16) / attack;
            else
                env = (env * decay_k(ms(110))) >> 16;
            int32_t v = osc(ph) + osc(ph * 2) / 5 + osc(ph * 3) / 14;
            s[i] += static_cast<int32_t>((int64_t(v) * env) >> 16) * 11 / 32;
            ph += inc_mhz(n.mhz);
        }
    }
    fade_tail(s, ms(60));
    return to_wav(s);
}

// A low drone for the chat panel, 65536 samples that loop: every partial makes a whole number of
// cycles over the loop, and so do the slow swells of its brightness and loudness.
Bytes make_wav_bourdon() {
    constexpr int N = 65536;
    std::vector<int32_t> s(N);
    // (cycles over the loop, weight): a 54.8 Hz tone, a slightly detuned twin, its fifth and octave
    struct Voice {
        int cycles, weight;
    };
    const Voice voices[4] = {{163, 100}, {164, 70}, {245, 38}, {327, 30}};
    for (int n = 0; n < N; n++) {
        // brightness swells twice and loudness once per loop
        int32_t bright = 14000 + isin(static_cast<uint32_t>(2 * n)) / 3;   // Q15 0.3..0.6
        int32_t loud = 26000 + isin(static_cast<uint32_t>(n + 20000)) / 6; // Q15
        int64_t acc = 0;
        for (const Voice& v : voices) {
            int64_t tone = 0;
            int32_t gain = 32767;
            for (int h = 1; h <= 8; h++) {
                uint32_t angle = static_cast<uint32_t>(uint64_t(v.cycles) * h * n) & 0xFFFF;
                tone += int64_t(isin(angle)) * gain / h;
                if (h >= 2) gain = static_cast<int32_t>((int64_t(gain) * bright) >> 15);
            }
            acc += tone * v.weight / 100;
        }
        acc = (acc >> 15) * loud >> 15;
        s[n] = static_cast<int32_t>(acc * 10 / 32);
    }
    return to_wav(s);
}

// A comic burp: a low, uneven glottal buzz whose pitch sags, through two vowel formants, with a
// fluttering loudness.
Bytes make_wav_rot() {
    std::vector<int32_t> s(ms(820));
    Rng rng(0xB0B);
    Svf f1(420, 30000), f2(980, 36000);
    OnePole lp(20000), dc(300);
    uint32_t ph = 0;
    int len = static_cast<int>(s.size());
    int jitter = 0;
    for (int i = 0; i < len; i++) {
        int t = i * 1000 / RATE; // ms
        // pitch: 104 Hz sagging to 68 Hz, with a wobble
        int64_t mhz = 104000 - int64_t(36000) * t / 820 + jitter;
        uint32_t old = ph;
        ph += inc_mhz(mhz);
        if (ph < old) jitter = rng.range(-9000, 9000); // a new period, a new irregularity
        // glottal pulse: a sharp rise and a slower fall
        uint32_t p = ph >> 20; // 0..4095
        int32_t src = p < 600 ? static_cast<int32_t>(p) * 40 : 24000 - static_cast<int32_t>(p) * 6;
        src += rng.noise() / 10;
        f1.step(src);
        f2.step(src);
        int32_t v = f1.band * 3 / 2 + f2.band / 2 + lp.step(src) / 4;
        v -= dc.step(v); // keep the buzz centred
        // flutter around 17 Hz, deeper towards the end
        int32_t flutter = 22000 + isin(static_cast<uint32_t>(int64_t(i) * 17 * 65536 / RATE)) *
                                      (5000 + t * 10) / 32767;
        int64_t env;
        if (t < 25)
            env = int64_t(t) * 65536 / 25;
        else if (t > 620)
            env = int64_t(820 - t) * 65536 / 200;
        else
            env = 65536;
        s[i] = static_cast<int32_t>(((int64_t(v) * flutter >> 15) * env) >> 16) * 3 / 2;
    }
    fade_tail(s, ms(20));
    return to_wav(s);
}

// One short machine-gun burst: four shots, each a sharp crack of noise over a falling thump.
Bytes make_wav_rafale() {
    std::vector<int32_t> s(ms(470), 0);
    Rng rng(0xBA11E);
    for (int shot = 0; shot < 4; shot++) {
        int start = ms(shot * 68) + rng.range(0, 40);
        int loud = 100 - shot * 6;
        Svf body(1600 - shot * 120, 50000);
        int64_t env = 65536, crack = 65536, thump = 65536;
        uint32_t ph = 0;
        for (int i = start; i < static_cast<int>(s.size()); i++) {
            int t = i - start;
            int32_t n = rng.noise();
            body.step(n);
            int32_t v = static_cast<int32_t>((int64_t(n) * crack) >> 16) / 2;
            v += static_cast<int32_t>((int64_t(body.low) * env) >> 16) * 3 / 2;
            int64_t mhz = 45000 + 110000 * thump / 65536;
            v += static_cast<int32_t>((int64_t(osc(ph)) * thump) >> 16) * 2 / 5;
            ph += inc_mhz(mhz);
            crack = (crack * decay_k(ms(2))) >> 16;
            env = (env * decay_k(ms(28))) >> 16;
            thump = (thump * decay_k(ms(18))) >> 16;
            s[i] += v * loud / 100;
            if (t > ms(200)) break;
        }
    }
    fade_tail(s, ms(40));
    return to_wav(s, 1, 2); // shots overlap when fired fast
}

// A clock's tick and tock, one second that loops: both strokes have died away long before the
// loop ends, so the last sample (silence) runs on into the first.
Bytes make_wav_tictac() {
    constexpr int N = RATE;
    std::vector<int32_t> s(N, 0);
    Rng rng(0x71C7AC);
    struct Stroke {
        int at, ping_mhz, body_mhz, level;
    };
    const Stroke strokes[2] = {{40, 2450000, 1180000, 100}, {N / 2 + 40, 1720000, 830000, 115}};
    for (const Stroke& k : strokes) {
        int64_t e_click = 65536, e_ping = 65536, e_body = 65536;
        uint32_t p1 = 0, p2 = 0;
        Svf hp(4000, 30000);
        for (int t = 0; k.at + t < N && t < ms(120); t++) {
            hp.step(rng.noise());
            int32_t v = static_cast<int32_t>((int64_t(hp.high) * e_click) >> 16);
            v += static_cast<int32_t>((int64_t(osc(p1)) * e_ping) >> 16) * 2 / 3;
            v += static_cast<int32_t>((int64_t(osc(p2)) * e_body) >> 16) / 2;
            p1 += inc_mhz(k.ping_mhz);
            p2 += inc_mhz(k.body_mhz);
            e_click = (e_click * decay_k(ms(1))) >> 16;
            e_ping = (e_ping * decay_k(ms(6))) >> 16;
            e_body = (e_body * decay_k(ms(11))) >> 16;
            s[k.at + t] += v * k.level / 160;
        }
    }
    return to_wav(s);
}

// Two glasses clinking: the bright inharmonic partials of two bowls ringing together, then a
// lighter second touch.
Bytes make_wav_verre() {
    std::vector<int32_t> s(ms(1500), 0);
    struct Partial {
        int mhz, amp, tau_ms;
    };
    // two glasses, each with three partials and a slightly detuned twin for the shimmer
    const Partial partials[] = {{1760000, 100, 480}, {1763500, 40, 520}, {4030000, 45, 230},
                                {7020000, 20, 90},   {1934000, 85, 430}, {1930800, 35, 470},
                                {4470000, 40, 200},  {7810000, 18, 80}};
    struct Strike {
        int at, level;
    };
    const Strike strikes[2] = {{0, 100}, {ms(115), 45}};
    Rng rng(0x61A55);
    for (const Strike& st : strikes) {
        for (const Partial& pt : partials) {
            uint32_t ph = rng.next(); // strikes do not start the bowls in phase
            int64_t env = 65536;
            int k = decay_k(ms(pt.tau_ms));
            for (int i = st.at; i < static_cast<int>(s.size()); i++) {
                int t = i - st.at;
                int64_t a = t < 24 ? env * t / 24 : env;
                s[i] += static_cast<int32_t>((int64_t(osc(ph)) * a >> 16) * pt.amp / 100) *
                        st.level / 100 / 3;
                ph += inc_mhz(pt.mhz);
                env = (env * k) >> 16;
            }
        }
        // the contact itself: a tiny tick of noise
        Svf hp(5000, 30000);
        int64_t e = 65536;
        for (int t = 0; t < ms(6); t++) {
            hp.step(rng.noise());
            s[st.at + t] += static_cast<int32_t>((int64_t(hp.high) * e) >> 16) * st.level / 300 *
                            std::min(t, 8) / 8;
            e = (e * decay_k(ms(1))) >> 16;
        }
    }
    fade_tail(s, ms(200));
    return to_wav(s);
}

// A rubber band plucked: a twangy tone whose pitch drops from a sharp start and wobbles, the
// upper harmonics dying first.
Bytes make_wav_elastiq() {
    std::vector<int32_t> s(ms(950));
    uint32_t ph = 0;
    int64_t env = 0, bend = 65536, wob = 65536;
    int64_t hdecay[10];
    for (int h = 0; h < 10; h++) hdecay[h] = 65536;
    for (int i = 0; i < static_cast<int>(s.size()); i++) {
        // 92 Hz, starting 60% sharp, with a 9 Hz wobble of 5% that fades
        int64_t vib = int64_t(isin(static_cast<uint32_t>(int64_t(i) * 9 * 65536 / RATE))) * wob /
                      65536; // Q15 scaled
        int64_t mhz = 92000 + 92000 * 6 / 10 * bend / 65536 + 92000 * 5 / 100 * vib / 32767;
        ph += inc_mhz(mhz);
        int64_t v = 0;
        for (int h = 1; h <= 10; h++) {
            v += int64_t(osc(ph * h)) * hdecay[h - 1] / 65536 / h;
            hdecay[h - 1] = (hdecay[h - 1] * decay_k(ms(700) / (h + 1))) >> 16;
        }
        if (i < ms(3))
            env = int64_t(i) * 65536 / ms(3);
        else
            env = (env * decay_k(ms(260))) >> 16;
        bend = (bend * decay_k(ms(35))) >> 16;
        wob = (wob * decay_k(ms(300))) >> 16;
        s[i] = static_cast<int32_t>((v * env >> 16) * 12 / 16);
    }
    fade_tail(s, ms(60));
    return to_wav(s);
}

// Fire, two seconds that loop: a low roar and a hiss of filtered noise, made periodic by filtering
// the loop twice round, and crackles and snaps laid on the loop as on a ring.
Bytes make_wav_crepite() {
    constexpr int N = 2 * RATE;
    Rng rng(0xF1AE);
    std::vector<int32_t> white(N);
    for (int32_t& w : white) w = rng.noise();
    std::vector<int32_t> s(N, 0);
    {
        OnePole a(5200), b(5200); // about 300 Hz, twice
        OnePole h(30000);
        for (int pass = 0; pass < 2; pass++)
            for (int i = 0; i < N; i++) {
                int32_t roar = b.step(a.step(white[i]));
                int32_t hiss = white[i] - h.step(white[i]);
                if (pass == 1) {
                    // the roar breathes twice per loop
                    int32_t breath =
                        24000 + isin(static_cast<uint32_t>(int64_t(i) * 2 * 65536 / N)) / 4;
                    s[i] = static_cast<int32_t>(int64_t(roar) * 2 * breath >> 15) + hiss / 30;
                }
            }
    }
    // crackles: short bursts of bright noise, some in quick clusters
    for (int k = 0; k < 70; k++) {
        int at = rng.range(0, N - 1);
        int cluster = (rng.next() & 3) == 0 ? rng.range(2, 4) : 1;
        for (int c = 0; c < cluster; c++) {
            int start = at + c * rng.range(ms(8), ms(30));
            int level = rng.range(6000, 26000);
            int len = rng.range(ms(1), ms(5));
            int64_t e = 65536;
            Svf bp(rng.range(1500, 4500), 26000);
            for (int t = 0; t < len * 3; t++) {
                bp.step(t < 3 ? (rng.next() & 1 ? 30000 : -30000) : rng.noise() / 2);
                int idx = (start + t) % N;
                s[idx] += static_cast<int32_t>((int64_t(bp.band) * e >> 16) * level / 32768);
                e = (e * decay_k(len)) >> 16;
            }
        }
    }
    return to_wav(s);
}
