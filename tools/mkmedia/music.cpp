// music.cpp -- the score of the show (audios\musique.s3m).
//
// "Nuit de routeur": a moody electronic piece in D minor, 108 BPM, 12 channels: an intro of pads,
// a singing voice and bells over a rising wind; a first theme over a syncopated beat and a
// gliding bass; a second theme whose lead sings with vibrato and portamento over Gm-Dm-Bb-A; a
// break of arpeggiated chords with a repeated section, a retriggered snare roll and a pause; a
// climax at 112 BPM; a bridge of bells; the themes again, then an outro that fades into the intro,
// so that the song wraps without a seam. It runs a little over two minutes and a quarter.
#include "music.h"

#include <cstdlib>
#include <cstring>

namespace {

// Instruments, 1-based as in the pattern data.
enum Ins : uint8_t { KICK = 1, SNARE, HATC, HATO, BASS, PAD, LEAD, BELL, PLUCK, VOX, WIND };

// Channels.
enum Ch : int {
    C_KICK,
    C_SNARE,
    C_HAT,
    C_BASS,
    C_PAD1,
    C_PAD2,
    C_PAD3,
    C_LEAD,
    C_ECHO,
    C_ARP,
    C_BELL,
    C_FX
};

// S3M command letters.
uint8_t cmd(char c) {
    return static_cast<uint8_t>(c - 'A' + 1);
}

// Semitones 0..11 from a note name such as "C", "C#" or "Bb"; the octave follows.
uint8_t note(const char* s) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (s[0] < 'A' || s[0] > 'G') return 255;
    int semi = base[s[0] - 'A'];
    int i = 1;
    if (s[i] == '#') {
        semi++;
        i++;
    } else if (s[i] == 'b') {
        semi--;
        i++;
    }
    int oct = s[i] - '0';
    if (semi < 0) {
        semi += 12;
        oct--;
    }
    if (semi > 11) {
        semi -= 12;
        oct++;
    }
    return static_cast<uint8_t>((oct << 4) | semi);
}

// Transposes a note byte by a number of semitones.
uint8_t transpose(uint8_t n, int semis) {
    int v = (n >> 4) * 12 + (n & 15) + semis;
    return static_cast<uint8_t>(((v / 12) << 4) | (v % 12));
}

int hexv(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Writes a line of events: tokens separated by spaces, one a row from `row`:
//   "."        nothing          "D5"  a note (octave digit; '#' or 'b' after the letter)
//   "^"        note cut         "v40" after a note or a dot: volume 40 (decimal)
//   ":H44"     a command (letter and two hex digits) after a note or a dot
void line(Pattern& p, int ch, uint8_t ins, int row, const char* text) {
    const char* s = text;
    while (*s && row < 64) {
        while (*s == ' ') s++;
        if (!*s) break;
        Cell& c = p.cell[row][ch];
        if (*s == '.') {
            s++;
        } else if (*s == '^') {
            c.note = 254;
            s++;
        } else if (*s >= 'A' && *s <= 'G') {
            char name[4] = {0, 0, 0, 0};
            int k = 0;
            while (*s && *s != ' ' && *s != ':' && *s != 'v' && k < 3) name[k++] = *s++;
            c.note = note(name);
            c.instrument = ins;
        }
        if (*s == 'v') {
            s++;
            c.volume = static_cast<uint8_t>((s[0] - '0') * 10 + (s[1] - '0'));
            s += 2;
        }
        if (*s == ':') {
            c.command = cmd(s[1]);
            c.param = static_cast<uint8_t>(hexv(s[2]) * 16 + hexv(s[3]));
            s += 4;
            // a note that glides keeps the playing sample and its volume
            if (c.command == cmd('G') && c.note < 254) c.instrument = 0;
        }
        while (*s && *s != ' ') s++; // the rest of a token not understood
        row++;
    }
}

void fx(Pattern& p, int row, int ch, char c, uint8_t param) {
    p.cell[row][ch].command = cmd(c);
    p.cell[row][ch].param = param;
}

// The same command on every row from r0 to r1 (inclusive) where the cell has none.
void fx_fill(Pattern& p, int ch, int r0, int r1, char c, uint8_t param) {
    for (int r = r0; r <= r1; r++)
        if (!p.cell[r][ch].command) fx(p, r, ch, c, param);
}

void put(Pattern& p, int row, int ch, uint8_t n, uint8_t ins, int vol = -1) {
    p.cell[row][ch].note = n;
    p.cell[row][ch].instrument = ins;
    if (vol >= 0) p.cell[row][ch].volume = static_cast<uint8_t>(vol);
}

// A chord: three notes (octave 4) and its bass root (octave 2).
struct Chord {
    const char* n[3];
    const char* root;
    bool major;
};

const Chord Dm = {{"D4", "F4", "A4"}, "D2", false};
const Chord Bb = {{"D4", "F4", "Bb4"}, "Bb1", true};
const Chord F = {{"C4", "F4", "A4"}, "F2", true};
const Chord C = {{"C4", "E4", "G4"}, "C2", true};
const Chord Gm = {{"D4", "G4", "Bb4"}, "G1", false};
const Chord A = {{"C#4", "E4", "A4"}, "A1", true};
const Chord Eb = {{"Eb4", "G4", "Bb4"}, "Eb2", true};

const Chord PROG_A[4] = {Dm, Bb, F, C};
const Chord PROG_B[4] = {Gm, Dm, Bb, A};
const Chord PROG_C[4] = {Bb, C, Eb, A};

// Pad chords, one a bar, at a volume; swell: a slow volume slide up from 8.
void pads(Pattern& p, const Chord* prog, int vol, bool swell) {
    for (int bar = 0; bar < 4; bar++) {
        for (int k = 0; k < 3; k++) {
            int ch = C_PAD1 + k;
            put(p, bar * 16, ch, note(prog[bar].n[k]), PAD, swell ? 8 : vol);
            if (swell) fx_fill(p, ch, bar * 16 + 1, bar * 16 + 2, 'D', 0x10);
        }
    }
}

// Drums: kick on 0, 6 and 10 of a bar, snare on 4 and 12, closed hats on every second row with
// accents and an open hat on 14; `full` adds the syncopated kicks and the hats' off-beats.
void drums(Pattern& p, bool kick, bool snare, bool hats, bool full) {
    for (int bar = 0; bar < 4; bar++) {
        int r = bar * 16;
        if (kick) {
            put(p, r, C_KICK, note("C4"), KICK);
            if (full) {
                put(p, r + 6, C_KICK, note("C4"), KICK, 52);
                put(p, r + 10, C_KICK, note("C4"), KICK, 58);
            } else {
                put(p, r + 8, C_KICK, note("C4"), KICK, 50);
            }
        }
        if (snare) {
            put(p, r + 4, C_SNARE, note("C4"), SNARE);
            put(p, r + 12, C_SNARE, note("C4"), SNARE);
            if (full && bar == 3) put(p, r + 15, C_SNARE, note("C4"), SNARE, 26);
        }
        if (hats) {
            for (int k = 0; k < 16; k += 2) {
                if (full && k == 14) {
                    put(p, r + k, C_HAT, note("C4"), HATO, 26);
                } else {
                    int vol = (k % 4 == 2) ? 34 : 18;
                    if (!full && k % 4 != 2) continue;
                    put(p, r + k, C_HAT, note("C4"), HATC, vol);
                }
            }
        }
    }
}

// The bass: a sixteenth pattern on the chord root with octave jumps, gliding into the next root.
void bass_line(Pattern& p, const Chord* prog, const Chord& next, bool busy) {
    for (int bar = 0; bar < 4; bar++) {
        int r = bar * 16;
        uint8_t root = note(prog[bar].root);
        const int steps[] = {0, 3, 6, 8, 10, 13};
        const int octs[] = {0, 12, 0, 0, 12, 7};
        if (busy) {
            for (int k = 0; k < 6; k++)
                put(p, r + steps[k], C_BASS, transpose(root, octs[k]), BASS, k == 0 ? 46 : 36);
        } else {
            put(p, r, C_BASS, root, BASS, 50);
            put(p, r + 10, C_BASS, transpose(root, 12), BASS, 36);
        }
        // glide into the next bar's root
        const Chord& to = bar < 3 ? prog[bar + 1] : next;
        put(p, r + 14, C_BASS, note(to.root), 0);
        fx(p, r + 14, C_BASS, 'G', 0x28);
        fx(p, r + 15, C_BASS, 'G', 0x28);
    }
}

// Plucked arpeggios over the chord tones, a sixteenth each, two octaves up and down.
void arps(Pattern& p, const Chord* prog, int vol) {
    const int order[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 4, 5, 4, 2, 1};
    for (int bar = 0; bar < 4; bar++) {
        uint8_t t[6];
        for (int k = 0; k < 3; k++) {
            t[k] = transpose(note(prog[bar].n[k]), 12);
            t[k + 3] = transpose(t[k], 12);
        }
        for (int s = 0; s < 16; s++)
            put(p, bar * 16 + s, C_ARP, t[order[s]], PLUCK, s % 4 == 0 ? vol : vol * 2 / 3);
    }
}

// The echo of the lead: its notes three rows later, quieter, with the same commands.
void echo(Pattern& p, int delay, int vol) {
    for (int r = 63; r >= delay; r--) {
        const Cell& src = p.cell[r - delay][C_LEAD];
        if (src.note != 255 || src.command) {
            Cell& c = p.cell[r][C_ECHO];
            c = src;
            if (src.note < 254) {
                c.instrument = src.command == cmd('G') ? 0 : LEAD;
                c.volume = static_cast<uint8_t>(vol);
            }
        }
    }
}

void tempo(Pattern& p, uint8_t speed, uint8_t bpm) {
    fx(p, 0, C_KICK, 'A', speed);
    fx(p, 0, C_SNARE, 'T', bpm);
}

Song compose() {
    Song song;
    song.title = "Nuit de routeur";
    song.speed = 6;
    song.tempo = 108;
    song.global_volume = 64;
    song.master_volume = 40;
    song.instruments = music_instruments();
    std::vector<Pattern> pats(12);

    // 0: intro. Pads swell on each chord, the voice sings a long line, a bell answers, and the
    // wind rises over the last bar.
    {
        Pattern& p = pats[0];
        tempo(p, 6, 108);
        pads(p, PROG_A, 28, true);
        line(p, C_LEAD, VOX, 0,
             "A4v24 . . . . . . . :H24 :H24 :H24 :H24 G4:G10 . F4:G10 . "
             "F4v24 . . . . . . . :H24 :H24 :H24 :H24 E4:G08 . D4:G08 . "
             "C4v24 . . . . . . . :H24 :H24 F4:G10 . . . A4:G10 . "
             "G4v24 . . . :H23 :H23 :H23 :H23 :H23 :H23 :D02 :D02 :D02 :D02 :D02 :D02");
        line(p, C_BELL, BELL, 0,
             ". . . . . . . . D6v30 . . . . . . . . . . . . . . . F5v24 . . . A5v20 . . . "
             ". . . . . . . . C6v28 . . . . . . . . . . . E5v22 . . . G5v24 . . . . . . .");
        line(p, C_FX, WIND, 48,
             "C3v04 :D10 :D10 :D10 :F04 :F04 :F04 :F04 :F06 :F06 :F06 :F06 "
             ":F08 :F08 :F08 :F08");
        line(p, C_BASS, BASS, 0, "D2v34");
        line(p, C_BASS, BASS, 16, "Bb1v34");
        line(p, C_BASS, BASS, 32, "F2v34");
        line(p, C_BASS, BASS, 48, "C2v34");
    }
    // 1: intro, second half. Hats tick, the bass glides, the pluck arpeggiates chords with the
    // arpeggio command, bells.
    {
        Pattern& p = pats[1];
        pads(p, PROG_A, 16, false);
        drums(p, false, false, true, false);
        bass_line(p, PROG_A, Dm, false);
        for (int bar = 0; bar < 4; bar++) {
            uint8_t root = transpose(note(PROG_A[bar].n[0]), 12);
            uint8_t arp = PROG_A[bar].major ? 0x47 : 0x37;
            if (bar == 0) root = note("D5");
            for (int k = 0; k < 16; k += 4) {
                put(p, bar * 16 + k, C_ARP, root, PLUCK, 30);
                fx(p, bar * 16 + k, C_ARP, 'J', arp);
                fx(p, bar * 16 + k + 1, C_ARP, 'J', arp);
                fx(p, bar * 16 + k + 2, C_ARP, 'J', arp);
            }
        }
        line(p, C_BELL, BELL, 0,
             "A5v26 . . . . . . . . . . . D6v20 . . . . . . . . . . . . . . . F5v24 . . . "
             "C6v26 . . . . . . . . . . . E6v20 . . . . . . . G5v22 . . . . . . . . . . .");
        // a riser of wind into the beat
        line(p, C_FX, WIND, 48,
             "C3v02 :D20 :D20 :D10 :F08 :F08 :F08 :F08 :F0A :F0A :F0A :F0A "
             ":F0C :F0C :D0F ^");
        put(p, 63, C_SNARE, note("C4"), SNARE, 20);
        fx(p, 63, C_SNARE, 'Q', 0x92); // a quick roll growing louder
    }
    // 2: first theme's beat, no lead yet.
    {
        Pattern& p = pats[2];
        pads(p, PROG_A, 18, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_A, Dm, true);
        arps(p, PROG_A, 24);
    }
    // 3: first theme with the lead, echoed.
    {
        Pattern& p = pats[3];
        pads(p, PROG_A, 16, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_A, Gm, true);
        arps(p, PROG_A, 18);
        line(p, C_LEAD, LEAD, 0,
             "A4v40 . . . D5 . . . E5 . F5 . :H34 :H34 E5 . "
             "D5 . . . :H34 :H34 :H34 :H34 F5:G20 . . . D5 . . . "
             "C5 . . . F5 . . . G5 . A5 . :H34 :H34 G5 . "
             "E5 . . . :H34 :H34 :H34 :H34 :H35 :H35 :D04 :D04 C5v36 . D5 .");
        echo(p, 3, 18);
        // a snare roll into the second theme
        line(p, C_SNARE, SNARE, 56, ". . . . C4v16:Q91 :Q91 :Q91 :Q91");
    }
    // 4: second theme: the lead sings over Gm-Dm-Bb-A with vibrato, portamento and slides.
    {
        Pattern& p = pats[4];
        pads(p, PROG_B, 18, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_B, Gm, true);
        line(p, C_LEAD, LEAD, 0,
             "G5v42 . . . :H44 :H44 F5 . D5 . . . :H44 :H44 C5 . "
             "D5 . . . :H44 :H44 :H44 :H44 . . A4 . C5 . D5 . "
             "F5 . . . :H44 :H44 E5:G30 . D5 . . . Bb4 . C5 . "
             "C#5 . . . :H45 :H45 :H45 :H45 E5:G18 . :H45 :H45 A4 :E08 :E08 :E08");
        echo(p, 3, 20);
        line(p, C_BELL, BELL, 0,
             "D6v18 . . . . . . . . . . . . . . . . . . . . . . . A5v16 . . . . . . . "
             "F6v18 . . . . . . . . . . . . . . . E6v20 . . . . . . . . . . . . . . .");
    }
    // 5: second theme, higher, ending on a long note that dies away.
    {
        Pattern& p = pats[5];
        pads(p, PROG_B, 18, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_B, Bb, true);
        arps(p, PROG_B, 16);
        line(p, C_LEAD, LEAD, 0,
             "Bb5v42 . . . A5 . G5 . F5 . . . D5 . . . "
             "F5 . . . E5 . D5 . A5 . . . :H44 :H44 :H44 :H44 "
             "G5 . . . F5 . D5 . F5 . . . G5 . A5:G20 . "
             "A5 . . . :H46 :H46 :H46 :H46 :H46 :H46 :K04 :K04 :K04 :K04 :K06 ^");
        echo(p, 3, 20);
    }
    // 6: break over Bb-C-Eb-A: the beat stops, the pads arpeggiate, the middle eight bars play
    // twice (pattern loop), then a snare roll grows at double speed and the music holds its
    // breath for a moment (pattern delay) before the climax.
    {
        Pattern& p = pats[6];
        for (int bar = 0; bar < 4; bar++) {
            uint8_t arp = PROG_C[bar].major ? 0x47 : 0x37;
            for (int k = 0; k < 3; k++) {
                put(p, bar * 16, C_PAD1 + k, note(PROG_C[bar].n[k]), PAD, k == 0 ? 26 : 14);
            }
            fx_fill(p, C_PAD1, bar * 16, bar * 16 + 15, 'J', arp);
            put(p, bar * 16, C_BASS, note(PROG_C[bar].root), BASS, 44);
            put(p, bar * 16, C_KICK, note("C4"), KICK, 48);
        }
        drums(p, false, false, true, false);
        line(p, C_BELL, BELL, 0,
             "D6v24 . . F6v18 . . Bb5v20 . . . . . . . . . "
             "E6v24 . . G6v18 . . C6v20 . . . . . . . . . "
             "G6v24 . . Eb6v18 . . Bb5v20 . . . . . . . . . "
             "E6v24 . . C#6v20 . . A5v22 . . . . . . . . .");
        line(p, C_LEAD, VOX, 16, "G4v28 . . . :H23 :H23 :H23 :H23 :H23 :H23 :H23 :H23 . . . .");
        line(p, C_LEAD, VOX, 32, "G4v28 . . . :H23 :H23 Bb4:G10 . . . :H24 :H24 :H24 :H24 . .");
        fx(p, 32, C_FX, 'S', 0xB0); // loop start
        fx(p, 47, C_FX, 'S', 0xB1); // play rows 32..47 once more
        // the roll: snare retriggered every two ticks, louder at each stroke
        line(p, C_SNARE, SNARE, 48,
             "C4v10:Q92 :Q92 :Q92 :Q92 :Q92 :Q92 :Q92 :Q92 C4v20:Q91 :Q91 :Q91 :Q91 :Q91 :Q91 "
             ":Q91 :Q91");
        fx(p, 56, C_KICK, 'A', 3); // double speed for the last half bar
        line(p, C_FX, WIND, 48,
             "G3v08 :D30 :D30 :F10 :F10 :F10 :F10 :F10 :F10 :F10 :F10 :F10 "
             ":F10 :F10 :F10 ^");
        fx(p, 63, C_HAT, 'S', 0xE6); // hold the last row six times longer
    }
    // 7: climax, at 112 BPM, the lead an octave up.
    {
        Pattern& p = pats[7];
        tempo(p, 6, 112);
        pads(p, PROG_A, 20, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_A, Gm, true);
        arps(p, PROG_A, 22);
        put(p, 0, C_FX, note("D5"), BELL, 36);
        line(p, C_LEAD, LEAD, 0,
             "D6v44 . . . C6 . A5 . . . F5 . A5 . C6 . "
             "D6 . . . :H45 :H45 F6:G40 . E6 . D6 . . . C6 . "
             "C6 . . . A5 . . . F5 . A5 . C6 . F6 . "
             "E6 . . . :H46 :H46 :H46 :H46 G5:G20 . . . :H45 :H45 :H45 :H45");
        echo(p, 3, 22);
        // hats rolled at the end of each bar
        for (int bar = 0; bar < 4; bar++) fx(p, bar * 16 + 15, C_HAT, 'Q', 0x02);
        put(p, 15, C_HAT, note("C4"), HATC, 28);
        put(p, 31, C_HAT, note("C4"), HATC, 28);
        put(p, 47, C_HAT, note("C4"), HATC, 28);
        put(p, 63, C_HAT, note("C4"), HATC, 32);
    }
    // 8: climax over the second chords, ending on a long note with fine vibrato.
    {
        Pattern& p = pats[8];
        pads(p, PROG_B, 20, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_B, Bb, true);
        arps(p, PROG_B, 20);
        line(p, C_LEAD, LEAD, 0,
             "D6v44 . . . . . G5 . Bb5 . . . D6 . F6 . "
             "F6 . . . E6 . D6 . A5 . . . :H45 :H45 :H45 :H45 "
             "D6 . . . F6:G30 . . . Bb5 . . . D6 . F6 . "
             "E6 . . . :U48 :U48 :U48 :U48 :U48 :U48 :U48 :U48 :K02 :K02 :K02 :K02");
        echo(p, 3, 22);
    }
    // 9: outro: the beat falls away, pads and voice fade, a last bell, back to 108 BPM.
    {
        Pattern& p = pats[9];
        tempo(p, 6, 108);
        pads(p, PROG_A, 22, false);
        for (int k = 0; k < 3; k++) fx_fill(p, C_PAD1 + k, 48, 62, 'D', 0x01);
        for (int bar = 0; bar < 2; bar++) {
            put(p, bar * 16, C_KICK, note("C4"), KICK, 50);
            put(p, bar * 16 + 8, C_KICK, note("C4"), KICK, 40);
            put(p, bar * 16 + 12, C_SNARE, note("C4"), SNARE, 36);
        }
        drums(p, false, false, true, false);
        line(p, C_BASS, BASS, 0, "D2v44 . . . . . . . . . . . . . . . Bb1v40");
        line(p, C_BASS, BASS, 32,
             "F2v36 . . . . . . . . . . . . . . . C2v30 :D01 :D01 :D01 :D01 "
             ":D01 :D01 :D01 :D01 :D01 :D01 :D01");
        line(p, C_LEAD, VOX, 0,
             "A4v28 . . . :H24 :H24 :H24 :H24 G4:G10 . . . F4:G10 . . . "
             "F4v26 . . . :H24 :H24 :H24 :H24 E4:G08 . . . D4:G08 . . . "
             "C4v24 . . . :H24 :H24 :H24 :H24 :D01 :D01 :D01 :D01 :D01 :D01 :D01 :D01");
        line(p, C_BELL, BELL, 32, "D6v24 . . . . . . . A5v18 . . . . . . . D5v20");
    }
    // 10: bridge: bells and plucks over Bb-C-Eb-A, half-time beat, the pluck arpeggiating.
    {
        Pattern& p = pats[10];
        pads(p, PROG_C, 20, false);
        for (int bar = 0; bar < 4; bar++) {
            put(p, bar * 16, C_KICK, note("C4"), KICK, 54);
            put(p, bar * 16 + 8, C_SNARE, note("C4"), SNARE, 44);
            put(p, bar * 16, C_BASS, note(PROG_C[bar].root), BASS, 46);
            put(p, bar * 16 + 7, C_BASS, transpose(note(PROG_C[bar].root), 12), BASS, 34);
            put(p, bar * 16 + 10, C_BASS, note(PROG_C[bar].root), BASS, 40);
        }
        drums(p, false, false, true, true);
        arps(p, PROG_C, 20);
        line(p, C_BELL, BELL, 0,
             "F6v30 . . . D6 . . . Bb5 . . . C6 . D6 . "
             "E6 . . . C6 . . . G5 . . . A5 . C6 . "
             "Eb6 . . . D6 . . . Bb5 . . . G5 . Bb5 . "
             "A5 . . . . . . . C#6 . . . E6 . . .");
        line(p, C_LEAD, VOX, 0, "D5v26 . . . :H23 :H23 :H23 :H23 :H23 :H23 :H23 :H23");
        line(p, C_LEAD, VOX, 32, "Bb4v26 . . . :H23 :H23 :H23 :H23 :H23 :H23 :H23 :H23");
        line(p, C_LEAD, VOX, 48, "C#5v26 . . . :H23 :H23 :H23 :H23 E5:G10 . . .");
    }
    // 11: a breath before the themes return: the beat with a note delay swing on the hats.
    {
        Pattern& p = pats[11];
        pads(p, PROG_A, 18, false);
        drums(p, true, true, true, true);
        bass_line(p, PROG_A, Dm, true);
        arps(p, PROG_A, 20);
        for (int bar = 0; bar < 4; bar++) {
            // swung hats: the off-beat delayed by two ticks
            for (int k = 2; k < 16; k += 4) fx(p, bar * 16 + k, C_HAT, 'S', 0xD2);
        }
        line(p, C_BELL, BELL, 0,
             "A5v28 . . D6 . . E6 . F6 . . . E6 . D6 . "
             "D6 . . . . . . . F6 . . . D6 . . . "
             "C6 . . F6 . . G6 . A6 . . . G6 . F6 . "
             "E6 . . . . . . . . . . . ^ . . .");
    }
    song.patterns = pats;
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 3, 4, 5, 9};
    return song;
}

} // namespace

Bytes make_musique() {
    return s3m_write(compose());
}
