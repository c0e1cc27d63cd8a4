// dos_main.cpp -- the DOS program's entry: the command line as the runtime split it, then the show.
#include "app/show.h"

int main(int argc, char** argv) {
    return mode13_main(argc, argv);
}
