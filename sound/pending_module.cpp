// pending_module.cpp -- link stand-ins for the module player until it lands: nothing loaded.
#include "sound/module.h"

#include <cstring>

int module_load(const char*) {
    return 1;
}
void module_unload() {}
void module_set_load_hook(ModuleHook) {}
void module_set_rate(uint32_t) {}
void module_set_paused(int) {}
int module_is_audible() {
    return 0;
}
int module_take_wrapped() {
    return 0;
}
void module_fade_to(int, uint32_t) {}
void mix_music(int16_t* buffer, uint32_t count) {
    std::memset(buffer, 0, count * sizeof(int16_t));
}
