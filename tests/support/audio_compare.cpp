// audio_compare.cpp -- envelopes, correlation and onsets of two renders (see audio_compare.h).
#include "support/audio_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Gives the mean power of each full window in decibels; a shorter rest at the end is dropped.
// Adding 1 keeps the logarithm defined, so silence is 0 dB and full scale about 90.
std::vector<double> audio_envelope(const std::vector<int16_t>& x) {
    std::vector<double> e;
    for (size_t i = 0; i + AUDIO_WINDOW <= x.size(); i += AUDIO_WINDOW) {
        double s = 0;
        for (int k = 0; k < AUDIO_WINDOW; k++) s += double(x[i + k]) * x[i + k];
        e.push_back(10 * std::log10(s / AUDIO_WINDOW + 1.0));
    }
    return e;
}

// Pearson correlation of the first n values, from -1 to 1. Both inputs need at least n values. A
// constant input has no variance and gives 0 instead of a division by zero.
double audio_correlation(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
    if (n == 0) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double va = 0, vb = 0, c = 0;
    for (size_t i = 0; i < n; i++) {
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
        c += (a[i] - ma) * (b[i] - mb);
    }
    return va > 0 && vb > 0 ? c / std::sqrt(va * vb) : 0;
}

std::vector<size_t> audio_onsets(const std::vector<double>& e, size_t n) {
    std::vector<size_t> o;
    double top = 0;
    for (size_t i = 0; i < n; i++) top = std::max(top, e[i]);
    for (size_t i = 3; i < n; i++) {
        double before = std::min({e[i - 1], e[i - 2], e[i - 3]});
        // An onset rises at least 6 dB above the lowest of the three windows before it, lies
        // within 40 dB of the loudest, and comes at least 5 windows after the last one.
        if (e[i] - before >= 6 && e[i] > top - 40 && (o.empty() || i - o.back() >= 5))
            o.push_back(i);
    }
    return o;
}

// Both lists must ascend. Onsets pair up within 3 windows, each used once: {10, 20} and {12, 30}
// share one pair, giving 2 * 1 / 4 = 0.5.
double audio_onset_agreement(const std::vector<size_t>& a, const std::vector<size_t>& b) {
    if (a.empty() && b.empty()) return 1;
    size_t matched = 0, j = 0;
    for (size_t t : a) {
        while (j < b.size() && b[j] + 3 < t) j++;
        if (j < b.size() && b[j] <= t + 3) {
            matched++;
            j++;
        }
    }
    return 2.0 * double(matched) / double(a.size() + b.size());
}

std::string audio_quoted(const std::string& path) {
    return "'" + path + "'";
}

bool audio_have_openmpt() {
    return std::system("openmpt123 --version > /dev/null 2>&1") == 0;
}

std::string audio_openmpt_command(const std::string& song, const std::string& wav) {
    return "openmpt123 --batch --quiet --no-progress --no-meters --samplerate 22050 --channels 1 "
           "--no-float --stereo 0 --filter 2 --ramping 0 --repeat 0 --dither 0 "
           "--ctl play.at_end=stop --force -o " +
           audio_quoted(wav) + " -- " + audio_quoted(song) + " > /dev/null 2>&1";
}
