// demo.h -- the show's entry point, called by the platform once the machine is up.
#pragma once

#include <atomic>

// Takes the DOS command line (argv[0] is the program), returns the process exit code.
int mode13_main(int argc, char** argv);

// Set by Esc (keyboard interrupt), by the recorder and by the sequencer; ends the main loop.
extern std::atomic<int> quit_requested;
