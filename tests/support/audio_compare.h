// audio_compare.h -- test helpers that compare two renders of the same music by ear-like
// measures that do not depend on gain: loudness envelopes, their correlation and note onsets.
// Also the openmpt123 command line that renders a reference the way the show's mixer plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Envelope windows: 10 ms at 22050 Hz.
constexpr int AUDIO_WINDOW = 220;
constexpr int AUDIO_RATE = 22050;

// Loudness in dB of each whole 10 ms window of `x`.
std::vector<double> audio_envelope(const std::vector<int16_t>& x);

// Pearson correlation of the first `n` values of `a` and `b` (0 when either is flat or n is 0).
double audio_correlation(const std::vector<double>& a, const std::vector<double>& b, size_t n);

// Note onsets among the first `n` windows of an envelope: windows whose loudness rises by 6 dB or
// more over the quietest of the three before, at most 40 dB below the loudest window, at least
// 50 ms apart.
std::vector<size_t> audio_onsets(const std::vector<double>& e, size_t n);

// F-measure of two onset lists whose onsets agree within 30 ms (1 when both are empty).
double audio_onset_agreement(const std::vector<size_t>& a, const std::vector<size_t>& b);

// A path in single quotes for a shell command line.
std::string audio_quoted(const std::string& path);

// True when openmpt123 runs.
bool audio_have_openmpt();

// The shell command that renders `song` with openmpt123 into `wav`, one pass at 22050 Hz, mono,
// 16-bit, without filter, ramping or dither, quietly.
std::string audio_openmpt_command(const std::string& song, const std::string& wav);
