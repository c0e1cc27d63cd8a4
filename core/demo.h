// demo.h -- the show's entry point, called by the platform once the machine is up.
#pragma once

// Takes the DOS command line (argv[0] is the program), returns the process exit code.
int mode13_main(int argc, char** argv);
