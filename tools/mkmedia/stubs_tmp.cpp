#include "media.h"
Picture make_font32() {
    return Picture(320, 192, 127);
}
Picture make_font16() {
    return Picture(320, 48, 0);
}
Bytes make_wav_clic() {
    return wav_from_samples(std::vector<int16_t>(100), 22050);
}
Bytes make_wav_bip() {
    return make_wav_clic();
}
Bytes make_wav_bourdon() {
    return make_wav_clic();
}
Bytes make_wav_rot() {
    return make_wav_clic();
}
Bytes make_wav_rafale() {
    return make_wav_clic();
}
Bytes make_wav_tictac() {
    return make_wav_clic();
}
Bytes make_wav_verre() {
    return make_wav_clic();
}
Bytes make_wav_elastiq() {
    return make_wav_clic();
}
Bytes make_wav_crepite() {
    return make_wav_clic();
}
Bytes make_musique() {
    return Bytes(10);
}
