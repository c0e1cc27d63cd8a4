// s3m_period.cpp -- periods, sample steps, waveforms and the fixed tables of the S3M player.
#include "sound/s3m_player.h"

// Classic S3M periods of octave 4 (C4 speed 8363), semitones C..B.
const uint16_t S3M_CLASSIC_PERIODS[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                          1208, 1140, 1076, 1016, 960,  907};

// C4 speeds of the sixteen finetune settings of S2y.
const uint16_t S3M_FINETUNE_SPEEDS[16] = {7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
                                          8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757};

// Equal-tempered periods of octave 4 in 16.16: 1712 * 2^(-k/12) * 65536, rounded.
const uint32_t S3M_EXACT_PERIODS[12] = {112197632, 105900463, 99956727, 94346587,
                                        89051320,  84053253,  79335706, 74882935,
                                        70680079,  66713111,  62968792, 59434625};

// 16 x the cutoff frequency in Hz of each filter cutoff setting: 1760 * 2^(0.25 + i/24), rounded.
const uint32_t S3M_FILTER_CUTOFF[128] = {
    2093,  2154,  2217,  2282,  2349,  2418,  2489,  2562,  2637,  2714,  2794,  2876,  2960,
    3047,  3136,  3228,  3322,  3420,  3520,  3623,  3729,  3839,  3951,  4067,  4186,  4309,
    4435,  4565,  4699,  4836,  4978,  5124,  5274,  5429,  5588,  5751,  5920,  6093,  6272,
    6456,  6645,  6840,  7040,  7246,  7459,  7677,  7902,  8134,  8372,  8617,  8870,  9130,
    9397,  9673,  9956,  10248, 10548, 10857, 11175, 11503, 11840, 12187, 12544, 12911, 13290,
    13679, 14080, 14493, 14917, 15354, 15804, 16267, 16744, 17235, 17740, 18260, 18795, 19345,
    19912, 20496, 21096, 21714, 22351, 23006, 23680, 24374, 25088, 25823, 26580, 27358, 28160,
    28985, 29834, 30709, 31609, 32535, 33488, 34469, 35479, 36519, 37589, 38691, 39824, 40991,
    42192, 43429, 44701, 46011, 47359, 48747, 50175, 51646, 53159, 54717, 56320, 57970, 59669,
    61417, 63217, 65069, 66976, 68939, 70959, 73038, 75178, 77381, 79649, 81982,
};

// Damping of each resonance setting in 16.16: 65536 * 10^(-r * 24 / 2560), rounded.
const uint32_t S3M_FILTER_DAMPING[128] = {
    65536, 64136, 62767, 61426, 60115, 58831, 57574, 56345, 55142, 53964, 52812, 51684, 50580,
    49500, 48443, 47408, 46396, 45405, 44435, 43487, 42558, 41649, 40760, 39889, 39037, 38204,
    37388, 36589, 35808, 35043, 34295, 33563, 32846, 32144, 31458, 30786, 30129, 29485, 28856,
    28239, 27636, 27046, 26469, 25903, 25350, 24809, 24279, 23760, 23253, 22756, 22270, 21795,
    21329, 20874, 20428, 19992, 19565, 19147, 18738, 18338, 17947, 17563, 17188, 16821, 16462,
    16110, 15766, 15430, 15100, 14778, 14462, 14153, 13851, 13555, 13266, 12982, 12705, 12434,
    12168, 11908, 11654, 11405, 11162, 10923, 10690, 10462, 10238, 10020, 9806,  9596,  9391,
    9191,  8995,  8802,  8614,  8431,  8250,  8074,  7902,  7733,  7568,  7406,  7248,  7093,
    6942,  6794,  6649,  6507,  6368,  6232,  6099,  5968,  5841,  5716,  5594,  5475,  5358,
    5243,  5131,  5022,  4915,  4810,  4707,  4606,  4508,  4412,  4317,  4225,
};

namespace {
// 127 * sin(2 pi p / 64) and 64 * sin(2 pi p / 64), rounded.
const int8_t SINE_CLASSIC[64] = {
    0,    12,   25,   37,   49,   60,   71,   81,  90,  98,  106,  112,  117,  122,  125,  126,
    127,  126,  125,  122,  117,  112,  106,  98,  90,  81,  71,   60,   49,   37,   25,   12,
    0,    -12,  -25,  -37,  -49,  -60,  -71,  -81, -90, -98, -106, -112, -117, -122, -125, -126,
    -127, -126, -125, -122, -117, -112, -106, -98, -90, -81, -71,  -60,  -49,  -37,  -25,  -12,
};
// Peaks at 64 where the classic table peaks at 127, so the two wave functions return depths on
// different scales.
const int8_t SINE_EXTENDED[64] = {
    0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,  61,  63,  64,
    64,  64,  63,  61,  59,  56,  53,  49,  45,  41,  36,  30,  24,  19,  12,  6,
    0,   -6,  -12, -19, -24, -30, -36, -41, -45, -49, -53, -56, -59, -61, -63, -64,
    -64, -64, -63, -61, -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6,
};
// Dividing this by a period gives the playback frequency: period 1712 gives 8363 Hz.
constexpr uint32_t CLOCK = 14317456;            // 1712 * 8363
// Extended mode keeps periods 256 times finer, so its clock is scaled alike. The value still fits
// 32 bits, but only unsigned.
constexpr uint32_t CLOCK_EXTENDED = 0xDA779000; // CLOCK << 8
} // namespace

// Both wave functions draw from this one state, so a random waveform on one channel changes what
// the next channel gets.
uint32_t s3m_waveform_random = 12345;

// The product is taken in 64 bits and the quotient rounded down. A zero divisor gives the largest
// value instead of a fault, and a quotient beyond 32 bits loses its high part.
uint32_t muldiv(uint32_t a, uint32_t b, uint32_t d) {
    if (d == 0) return 0xFFFFFFFFu;
    return uint32_t(uint64_t(a) * b / d);
}

int32_t muldiv_signed(int32_t a, uint32_t b, uint32_t d) {
    // Negating as unsigned keeps the most negative input defined. Working on the magnitude rounds
    // towards zero, so -7 * 1 / 2 gives -3.
    uint32_t magnitude = a < 0 ? uint32_t(0) - uint32_t(a) : uint32_t(a);
    uint32_t r = muldiv(magnitude, b, d);
    return a < 0 ? -int32_t(r) : int32_t(r);
}

// Returns 0 when the octave is out of range or the speed is 0, which semitone_snap skips and
// period_to_step turns into a step of 0. Semitones are clamped instead.
uint32_t note_to_period(int semitone, int octave, uint32_t c4speed) {
    if (semitone > 11) semitone = 11;
    if (semitone < 0) semitone = 0;
    if (octave > 10 || octave < 0 || c4speed == 0) return 0;
    if (!s3m_song.extended_mode) {
        // The table holds octave 4, so shifting up by 4 first makes octave 0 the base: C of octave
        // 5 is 27392 >> 5 = 856. The product below stays within 32 bits even for octave 0.
        uint32_t p = (uint32_t(S3M_CLASSIC_PERIODS[semitone]) << 4) >> octave;
        return (p * 8363 + c4speed / 2) / c4speed;
    }
    int t = octave + 4;
    // At most 8 bits are dropped before the division and the rest after it, which keeps precision
    // in high octaves. C of octave 4 becomes 112197632 >> 8 = 438272, or 1712 * 256.
    int t1 = t < 8 ? t : 8;
    uint32_t v = muldiv(S3M_EXACT_PERIODS[semitone] >> t1, 8363, c4speed) >> (t - t1);
    // 0 means no period, so the highest notes are held at 1.
    if (v == 0) v = 1;
    v = period_round(v);
    return v ? v : 1;
}

// Moves an extended period to the nearest one that stands for a whole frequency: 438300 gives 8362
// Hz and comes back as 438324. Classic periods pass unchanged, and a period above the clock gives
// 0.
uint32_t period_round(uint32_t period) {
    if (!s3m_song.extended_mode || period == 0) return period;
    uint32_t q = CLOCK_EXTENDED / period;
    if (q == 0) return 0;
    return uint32_t((uint64_t(CLOCK_EXTENDED) + q / 2) / q);
}

// Returns the 16.16 sample step for one output frame, which is the frequency over the output rate.
// Period 1712 in classic mode at 44100 Hz gives 8363 * 65536 / 44100 = 12428, about 0.19 of a
// sample. Period 0 gives step 0, which holds the position still.
uint32_t period_to_step(uint32_t period) {
    if (period == 0) return 0;
    uint32_t rate = s3m_song.rate ? s3m_song.rate : 11025;
    uint64_t n = uint64_t(CLOCK) << s3m_song.period_shift;
    uint64_t q_int = n / period;
    uint64_t q_frac = ((n % period) << 16) / period;
    // The whole frequency is split by the rate, so its remainder is shifted up with the fraction
    // before dividing and the low bits are not lost.
    uint64_t step = ((((q_int % rate) << 16) + q_frac) / rate) + ((q_int / rate) << 16);
    // A period of a few units at the extended scale would step past 32 bits: hold the fastest.
    return step > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(step);
}

// Tries the 132 notes and keeps the largest period that does not exceed the given one, so the
// pitch moves up to a semitone or stays. With speed 8363 in classic mode, 1700 becomes 1616. If no
// note fits, the period is returned as it came.
uint32_t semitone_snap(uint32_t period, uint32_t c4speed) {
    uint32_t best = 0;
    for (int o = 0; o <= 10; o++) {
        for (int s = 0; s < 12; s++) {
            uint32_t p = note_to_period(s, o, c4speed);
            if (p != 0 && p <= period && p > best) best = p;
        }
    }
    return best ? best : period;
}

namespace {
// A linear congruential step that relies on wrapping at 32 bits. Its low bits repeat quickly,
// which is why the callers use the top ones.
uint32_t next_random() {
    s3m_waveform_random = s3m_waveform_random * 0x19660Du + 0x3C6EF35Fu;
    return s3m_waveform_random;
}
} // namespace

int wave_classic(int waveform, int position) {
    position &= 63;
    switch (waveform & 3) {
    case 0: return SINE_CLASSIC[position];
    // A falling ramp that starts at its midpoint: 0 down to -124 over the first half, then 127
    // down to 3.
    case 1: return position < 32 ? -4 * position : 255 - 4 * position;
    case 2: return position < 32 ? 127 : -127;
    // Ignores the position: each call draws a new value from -128 to 127.
    default: return int(next_random() >> 24) - 128;
    }
}

int wave_extended(int waveform, int position) {
    // The mask also wraps negative positions, so -1 reads entry 63.
    position &= 63;
    switch (waveform & 3) {
    case 0: return SINE_EXTENDED[position];
    case 1: return 64 - 2 * position;
    // The extended square swings between 64 and 0 and never goes negative, unlike the classic one.
    case 2: return position < 32 ? 64 : 0;
    default: return int((next_random() >> 25) & 127) - 64;
    }
}
