// fake_sys.h -- an in-memory DOS for the runtime's native tests: files by name, handles, the
// console's three handles, a disk that can fill up, and counts of the calls made.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct FakeHandle {
    std::string name; // empty: a console handle
    long position = 0;
    int access = 0; // RT_SYS_READ, RT_SYS_WRITE or RT_SYS_RDWR
};

struct FakeDos {
    std::map<std::string, std::vector<unsigned char>> files;
    std::map<int, FakeHandle> handles;
    std::string console[3];        // what was written to handles 0..2 (0: never)
    std::string console_input;     // what handle 0 reads
    bool console_is_device = true; // handles 0..2 answer isatty with 1
    size_t disk_free = size_t(-1); // bytes the disk can still take
    int reads = 0, writes = 0, seeks = 0, opens = 0;
    size_t largest_write = 0;
    bool mirror_error = false; // handle 2 also goes to the real standard error (death tests)
};

// The one instance the rt_sys_* functions work on; fake_dos_reset empties it and sets up the
// runtime's standard streams and a heap over a buffer of the test's.
extern FakeDos fake_dos;
void fake_dos_reset();

// The content of a file, as a string; "" when missing.
std::string fake_file(const std::string& name);
