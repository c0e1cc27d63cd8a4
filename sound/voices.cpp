// voices.cpp -- sample slots, the four voices with stealing and volume ramps, and their mix.
#include "sound/voices.h"

#include <cstdlib>

namespace {

// Samples and voices live in two fixed tables, and a voice refers to its sample by slot index. The
// mixing rate has to be set before samples are stored, because a slot keeps a step computed from
// it. voice_play fills a voice record, the volume calls alter the voices of one slot, and
// mix_voices advances them and retires those that finish. An active voice must point at a loaded
// slot, since the mixer reads the data without checking it.
SampleSlot slots[SAMPLE_SLOTS];
Voice voices[VOICE_COUNT];
uint32_t mix_rate = 11025;
uint32_t voice_serial = 0; // never reset: serials only compare start order
SampleLoadHook load_hook = nullptr;

int clamp_volume(int volume) {
    return volume < 0 ? 0 : volume > 256 ? 256 : volume;
}

bool slot_loaded(int slot) {
    return slot >= 0 && slot < SAMPLE_SLOTS && slots[slot].data;
}

// The active voice of slot started last, or nullptr.
const Voice* newest_voice(int slot) {
    const Voice* best = nullptr;
    for (const Voice& v : voices)
        if (v.active && v.slot == slot && (!best || v.serial > best->serial)) best = &v;
    return best;
}

} // namespace

void samples_set_rate(uint32_t rate) {
    mix_rate = rate ? rate : 11025;
    // Stored steps were computed for the previous rate, so the old entries cannot carry over.
    for (SampleSlot& s : slots) s = SampleSlot{};
    for (Voice& v : voices) v.active = false;
}

uint32_t samples_mix_rate() {
    return mix_rate;
}

void samples_set_load_hook(SampleLoadHook hook) {
    load_hook = hook;
}

SampleLoadHook samples_load_hook() {
    return load_hook;
}

// The result is the rate ratio in 16.16: 44100 into 22050 gives 0x20000, two source frames per
// output frame, and 8000 into 22050 gives 23777, about 0.36.
uint32_t sample_step(uint32_t rate, uint32_t rate_out) {
    if (rate_out == 0) rate_out = 11025;
    // 64-bit so that an absurd file rate saturates instead of wrapping to a slow step.
    uint64_t step =
        (uint64_t(rate / rate_out) << 16) + (uint64_t(rate % rate_out) << 16) / rate_out;
    if (step > 0xFFFFFFFFu) step = 0xFFFFFFFFu;
    // A step of 0 would hold a voice on its first frame for good, so a one-shot sample would never
    // end.
    return step ? uint32_t(step) : 1;
}

int sample_free_slot() {
    for (int i = 0; i < SAMPLE_SLOTS; i++)
        if (!slots[i].data) return i;
    return -1;
}

void sample_store(int slot, int16_t* data, uint32_t frames, uint32_t rate, uint32_t bits) {
    if (slot < 0 || slot >= SAMPLE_SLOTS) {
        // The buffer belongs to this call even when the slot is refused, so the caller must not
        // free it.
        std::free(data);
        return;
    }
    // Releasing the slot first stops voices still reading its old buffer.
    sample_free(slot);
    slots[slot] = SampleSlot{data, frames, sample_step(rate, mix_rate), rate, bits};
}

const SampleSlot* sample_slot(int slot) {
    return slot >= 0 && slot < SAMPLE_SLOTS ? &slots[slot] : nullptr;
}

const Voice* voice_state(int voice) {
    return voice >= 0 && voice < VOICE_COUNT ? &voices[voice] : nullptr;
}

int voice_play(int slot, unsigned flags, int volume) {
    if (!slot_loaded(slot)) return 6;
    Voice* chosen = nullptr;
    for (Voice& v : voices)
        if (!v.active) {
            chosen = &v;
            break;
        }
    if (!chosen) {
        // Steal the oldest unprotected voice; the lowest index wins a tie.
        for (Voice& v : voices)
            if (!(v.flags & VOICE_KEEP) && (!chosen || v.serial < chosen->serial)) chosen = &v;
        // Each voice is busy and marked VOICE_KEEP, so the new sound is dropped.
        if (!chosen) return 7;
    }
    // Volume and target start equal with no ramp pending, and the mask on flags keeps just the
    // loop and keep bits.
    int vol = clamp_volume(volume);
    *chosen = Voice{slot, 0, 0, true, flags & 3, vol << 16, 0, 0, vol, voice_serial};
    voice_serial++;
    return 0;
}

void voices_stop_sample(int slot) {
    for (Voice& v : voices)
        if (v.active && v.slot == slot) v.active = false;
}

void voices_set_volume(int slot, int volume) {
    int vol = clamp_volume(volume);
    for (Voice& v : voices) {
        if (!v.active || v.slot != slot) continue;
        // A running ramp is cancelled, or the mixer would go on adding its step and finish at the
        // old target. Volume 0 set here leaves the voice active and advancing in silence, unlike a
        // ramp to 0.
        v.vol_step = 0;
        v.ramp_left = 0;
        v.volume = vol << 16;
        v.target = vol;
    }
}

void voices_ramp_volume(int slot, int volume, uint32_t ms) {
    int vol = clamp_volume(volume);
    // Milliseconds become output frames: 1500 ms at 22050 Hz is 11025 + 22050 = 33075. The cap
    // below keeps the count within ramp_left's int.
    uint64_t n = uint64_t(ms % 1000) * mix_rate / 1000 + uint64_t(ms / 1000) * mix_rate;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    for (Voice& v : voices) {
        if (!v.active || v.slot != slot) continue;
        v.target = vol;
        if (n == 0) {
            v.volume = vol << 16;
            v.ramp_left = 0;
            v.vol_step = 0;
            if (vol == 0) v.active = false;
        } else {
            // The division truncates, so the steps may fall short of the target: 256 to 0 over
            // 33075 frames uses -507 and leaves 8191, an eighth of a volume unit, which the mixer
            // removes on the last frame.
            v.vol_step = ((vol << 16) - v.volume) / int32_t(n);
            v.ramp_left = int(n);
        }
    }
}

void voices_stop_all() {
    for (Voice& v : voices) v.active = false;
}

void sample_free(int slot) {
    if (!slot_loaded(slot)) return;
    // Voices stop before the buffer goes, because the mixer would otherwise read freed memory.
    voices_stop_sample(slot);
    std::free(slots[slot].data);
    slots[slot] = SampleSlot{};
}

void samples_free_all() {
    voices_stop_all();
    for (int i = 0; i < SAMPLE_SLOTS; i++) sample_free(i);
}

int sample_info(int slot, uint32_t* rate, uint32_t* bits, uint32_t* frames) {
    if (!slot_loaded(slot)) return 6;
    if (rate) *rate = slots[slot].rate;
    if (bits) *bits = slots[slot].bits;
    if (frames) *frames = slots[slot].frames;
    return 0;
}

int sample_is_playing(int slot) {
    return newest_voice(slot) ? 1 : 0;
}

uint32_t sample_position(int slot) {
    // When several voices play the same slot, the one started last speaks for it.
    const Voice* v = newest_voice(slot);
    return v ? v->pos : 0;
}

int sample_volume(int slot) {
    const Voice* v = newest_voice(slot);
    return v ? v->volume >> 16 : 0;
}

int voices_active_count() {
    int n = 0;
    for (const Voice& v : voices) n += v.active ? 1 : 0;
    return n;
}

void mix_voices(int16_t* buffer, uint32_t count) {
    for (Voice& v : voices) {
        if (!v.active) continue;
        const SampleSlot& s = slots[v.slot];
        const uint32_t step_int = s.step >> 16, step_frac = s.step & 0xFFFF;
        for (uint32_t i = 0; i < count; i++) {
            // The end is tested before the read, so a voice that runs out exactly at the end of a
            // buffer stays active until the next mix.
            if (v.pos >= s.frames) {
                if (!(v.flags & VOICE_LOOP) || s.frames == 0) {
                    v.active = false; // a one-shot sample leaves the rest of the buffer
                    break;
                }
                // A large step can overshoot by more than one sample length, hence the remainder:
                // position 103 of 100 frames continues at 3.
                v.pos %= s.frames;
            }
            int32_t x = s.data[v.pos];
            // Shifting by 9 makes volume 256 a factor of 32768, so 128 halves the sample and the
            // product still fits 32 bits. Full volume without a ramp skips the multiplication.
            if (v.ramp_left > 0 || v.volume != (256 << 16)) x = (x * (v.volume >> 9)) >> 15;
            int32_t sum = buffer[i] + x;
            // Clamping happens after each voice, so order matters at the limits: 30000 + 10000 is
            // held at 32767, and a following -10000 gives 22767.
            buffer[i] = int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
            if (v.ramp_left > 0) {
                v.volume += v.vol_step;
                if (--v.ramp_left == 0) {
                    v.volume = v.target << 16;
                    if (v.target == 0) {
                        // A finished fade to 0 hands the voice back to voice_play.
                        v.active = false;
                        break;
                    }
                }
            }
            // The fraction carries into the position: with step 23777 the fourth output frame is
            // the first to read source frame 1. Frames are picked without interpolation.
            v.frac += step_frac;
            v.pos += step_int + (v.frac >> 16);
            v.frac &= 0xFFFF;
        }
    }
}
