// fake_sys.cpp -- the runtime's system interface over FakeDos, for the native tests.
#include "dos_runtime/fake_sys.h"

#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_stdio.h"
#include "platform/dos/runtime/rt_sys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Simulates DOS file services in memory, so the runtime's system calls can run natively. One
// shared FakeDos object holds file contents by name, open handles, console text, free disk space
// and call counters. Open makes a handle that stores a name and a position; read, write and seek
// look that handle up and work on the named bytes. A handle with an empty name is the console.
// Call fake_dos_reset first, since it sets up the standard handles, the heap and stdio.
FakeDos fake_dos;

static unsigned char fake_heap[4 << 20];

// Handle 0 gets access 0 and handles 1 and 2 get access 1, so input is read-only and both outputs
// are write-only.
void fake_dos_reset() {
    fake_dos = FakeDos{};
    for (int h = 0; h < 3; ++h) fake_dos.handles[h] = FakeHandle{"", 0, h == 0 ? 0 : 1};
    rt_heap_init(fake_heap, sizeof fake_heap);
    rt_stdio_init();
}

std::string fake_file(const std::string& name) {
    auto it = fake_dos.files.find(name);
    return it == fake_dos.files.end() ? std::string()
                                      : std::string(it->second.begin(), it->second.end());
}

static FakeHandle* handle_of(int h) {
    auto it = fake_dos.handles.find(h);
    return it == fake_dos.handles.end() ? nullptr : &it->second;
}

int rt_sys_open(const char* path, int flags) {
    ++fake_dos.opens;
    const std::string name = path;
    const int how = flags & RT_SYS_HOW_MASK;
    const bool exists = fake_dos.files.count(name) != 0;
    if (how == RT_SYS_EXISTING && !exists) return -ENOENT;
    if (how == RT_SYS_NEW && exists) return -EEXIST;
    // Both creating modes leave an empty file; RT_SYS_NEW has already refused an existing name.
    if (how != RT_SYS_EXISTING) fake_dos.files[name].clear();
    int h = 5; // DOS gives the lowest free handle after the five it opened for the program
    while (fake_dos.handles.count(h)) ++h;
    fake_dos.handles[h] =
        FakeHandle{name, 0, how == RT_SYS_EXISTING ? (flags & RT_SYS_ACCESS_MASK) : RT_SYS_RDWR};
    return h;
}

long rt_sys_read(int h, void* buffer, unsigned long size) {
    ++fake_dos.reads;
    FakeHandle* f = handle_of(h);
    // DOS error 5 is access denied, for a write-only handle; 6 is invalid handle, for one not
    // open.
    if (!f || f->access == RT_SYS_WRITE) return -rt_errno_from_dos(f ? 5 : 6);
    if (f->name.empty()) {
        const size_t n = std::min<size_t>(size, fake_dos.console_input.size());
        std::memcpy(buffer, fake_dos.console_input.data(), n);
        // Console input is consumed as it is read, so an empty string reads as end of file.
        fake_dos.console_input.erase(0, n);
        return long(n);
    }
    const std::vector<unsigned char>& data = fake_dos.files[f->name];
    if (size_t(f->position) >= data.size()) return 0;
    const size_t n = std::min<size_t>(size, data.size() - size_t(f->position));
    std::memcpy(buffer, data.data() + f->position, n);
    f->position += long(n);
    return long(n);
}

long rt_sys_write(int h, const void* buffer, unsigned long size) {
    FakeHandle* f = handle_of(h);
    if (!f || f->access == RT_SYS_READ) return -rt_errno_from_dos(f ? 5 : 6);
    // An empty write returns before the counters and leaves the file unchanged.
    if (size == 0) return 0;
    ++fake_dos.writes;
    fake_dos.largest_write = std::max<size_t>(fake_dos.largest_write, size);
    if (f->name.empty()) {
        if (h == 2 && fake_dos.mirror_error) (void)!::write(2, buffer, size);
        fake_dos.console[h].append(static_cast<const char*>(buffer), size);
        return long(size);
    }
    std::vector<unsigned char>& data = fake_dos.files[f->name];
    const size_t end = size_t(f->position) + size;
    // Only growth uses disk space. Writing 100 bytes at position 10 of a 40-byte file grows it by
    // 70; with 30 free, n becomes 60, the file ends at 70 bytes and disk_free at 0.
    const size_t grows = end > data.size() ? end - data.size() : 0;
    size_t n = size;
    if (grows > fake_dos.disk_free) n -= grows - fake_dos.disk_free; // DOS's short count
    if (size_t(f->position) + n > data.size()) {
        fake_dos.disk_free -= size_t(f->position) + n - data.size();
        data.resize(size_t(f->position) + n);
    }
    std::memcpy(data.data() + f->position, buffer, n);
    f->position += long(n);
    return long(n);
}

long rt_sys_seek(int h, long offset, int whence) {
    ++fake_dos.seeks;
    FakeHandle* f = handle_of(h);
    if (!f) return -EBADF;
    const long size = f->name.empty() ? 0 : long(fake_dos.files[f->name].size());
    const long base = whence == RT_SYS_SEEK_SET   ? 0
                      : whence == RT_SYS_SEEK_CUR ? f->position
                                                  : size;
    // The position may pass the end; a read there returns 0.
    f->position = base + offset;
    return f->position;
}

int rt_sys_close(int h) {
    // Erasing the entry frees its number for the next open; the file's bytes stay.
    if (!fake_dos.handles.erase(h)) return -EBADF;
    return 0;
}

int rt_sys_remove(const char* path) {
    if (!fake_dos.files.erase(path)) return -rt_errno_from_dos(2);
    return 0;
}

int rt_sys_rename(const char* from, const char* to) {
    auto it = fake_dos.files.find(from);
    if (it == fake_dos.files.end()) return -rt_errno_from_dos(2);
    if (fake_dos.files.count(to)) return -rt_errno_from_dos(5); // DOS will not replace a file
    fake_dos.files[to] = it->second;
    fake_dos.files.erase(from);
    return 0;
}

int rt_sys_isatty(int h) {
    FakeHandle* f = handle_of(h);
    if (!f) return -EBADF;
    return f->name.empty() && fake_dos.console_is_device ? 1 : 0;
}

// Death tests see how the program ended on the real standard error: the code and what the
// console's standard output got.
void rt_sys_exit(int code) {
    std::fprintf(stderr, "[exit %d, stdout \"%s\"]\n", code, fake_dos.console[1].c_str());
    std::fflush(stderr);
    // Skips exit handlers and static destructors, and flushes no stdio buffers, hence the flush
    // before it.
    _exit(code);
}
