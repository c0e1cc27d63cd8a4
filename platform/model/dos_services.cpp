// dos_services.cpp -- DOS services of the modelled PC: memory, DPMI blocks, files, environment.
#include "platform/model/machine_internal.h"
#include "platform/pc.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Conventional memory handed out by DPMI 0x100: paragraphs 0x1000..0x9FFF (64 KB..640 KB).
constexpr uint32_t DOS_FIRST_PARA = 0x1000;
constexpr uint32_t DOS_END_PARA = 0xA000;

struct DosBlock {
    uint16_t selector;
    uint32_t para;
    uint32_t paras;
};

std::mutex dos_lock;
std::vector<DosBlock> dos_blocks;
uint16_t next_selector = 0x100;
std::atomic<bool> media_checked{false}; // the media folders were looked for since boot
// Parts of the show lost for want of resources since boot (pc_note_failure).
std::mutex lost_lock;
std::vector<std::string> lost_names; // said once each
unsigned lost_count = 0;

} // namespace

uint8_t pc_memory[PC_MEM_SIZE];
std::mutex pc_memory_lock;

void dos_reset() {
    std::lock_guard<std::mutex> g(dos_lock);
    dos_blocks.clear();
    next_selector = 0x100;
    media_checked.store(false);
    std::lock_guard<std::mutex> lost(lost_lock);
    lost_names.clear();
    lost_count = 0;
}

uint8_t* pc_phys(uint32_t address, size_t size) {
    if (address >= PC_MEM_SIZE || size > PC_MEM_SIZE - address) return nullptr;
    return pc_memory + address;
}

void pc_mem_write(uint32_t address, const void* src, size_t size) {
    std::lock_guard<std::mutex> g(pc_memory_lock);
    if (address >= PC_MEM_SIZE) return;
    size_t n = std::min<size_t>(size, PC_MEM_SIZE - address);
    std::memcpy(pc_memory + address, src, n);
    machine_note_vga_write(address, n);
}

void pc_mem_read(uint32_t address, void* dst, size_t size) {
    std::lock_guard<std::mutex> g(pc_memory_lock);
    auto* d = static_cast<uint8_t*>(dst);
    size_t n = address >= PC_MEM_SIZE ? 0 : std::min<size_t>(size, PC_MEM_SIZE - address);
    if (n) std::memcpy(d, pc_memory + address, n);
    std::memset(d + n, 0xFF, size - n);
}

void pc_mem_fill(uint32_t address, uint8_t value, size_t size) {
    std::lock_guard<std::mutex> g(pc_memory_lock);
    if (address >= PC_MEM_SIZE) return;
    size_t n = std::min<size_t>(size, PC_MEM_SIZE - address);
    std::memset(pc_memory + address, value, n);
}

// DPMI 0x100: first fit over the blocks in use, sorted by address.
static void dpmi_alloc(PcRegs* r) {
    std::lock_guard<std::mutex> g(dos_lock);
    uint32_t want = r->ebx & 0xFFFF;
    std::sort(dos_blocks.begin(), dos_blocks.end(),
              [](const DosBlock& a, const DosBlock& b) { return a.para < b.para; });
    uint32_t at = DOS_FIRST_PARA, largest = 0;
    for (size_t i = 0; i <= dos_blocks.size(); i++) {
        uint32_t end = i < dos_blocks.size() ? dos_blocks[i].para : DOS_END_PARA;
        uint32_t gap = end - at;
        if (want > 0 && gap >= want) {
            uint16_t sel = next_selector;
            next_selector = uint16_t(next_selector + 8);
            dos_blocks.push_back({sel, at, want});
            r->eax = at;
            r->edx = sel;
            r->carry = false;
            return;
        }
        largest = std::max(largest, gap);
        if (i < dos_blocks.size()) at = dos_blocks[i].para + dos_blocks[i].paras;
    }
    r->eax = 8; // insufficient memory
    r->ebx = largest;
    r->carry = true;
}

static void dpmi_free(PcRegs* r) {
    std::lock_guard<std::mutex> g(dos_lock);
    uint16_t sel = uint16_t(r->edx);
    auto it = std::find_if(dos_blocks.begin(), dos_blocks.end(),
                           [sel](const DosBlock& b) { return b.selector == sel; });
    if (it == dos_blocks.end()) {
        r->eax = 9; // invalid memory block
        r->carry = true;
        return;
    }
    dos_blocks.erase(it);
    r->carry = false;
}

void dpmi_int31(PcRegs* r) {
    switch (r->eax & 0xFFFF) {
    case 0x0100: dpmi_alloc(r); break;
    case 0x0101: dpmi_free(r); break;
    default:
        r->eax = 0x8001; // unsupported function
        r->carry = true;
    }
}

// ---- Files -----------------------------------------------------------------------------------

static std::string exe_dir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

static std::vector<std::string> split_dos_path(const char* path) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = path; *p; p++) {
        if (*p == '\\' || *p == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

static bool iequals(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A folder that could not be read for want of resources: the file may be there.
thread_local int resolve_error = 0;

// Finds base/parts... matching each component case-insensitively (an exact match first). A
// folder that cannot be listed for want of descriptors or memory leaves its errno in
// resolve_error.
static bool resolve_in(const std::string& base, const std::vector<std::string>& parts,
                       std::string* out) {
    std::string dir = base;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") return false; // media paths stay inside their folder
        std::string exact = dir + "/" + part;
        if (access(exact.c_str(), F_OK) == 0) {
            dir = exact;
            continue;
        }
        DIR* d = opendir(dir.c_str());
        if (!d) {
            if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) resolve_error = errno;
            return false;
        }
        std::string found;
        while (dirent* e = readdir(d)) {
            if (iequals(part, e->d_name)) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
        if (found.empty()) return false;
        dir += "/" + found;
    }
    *out = dir;
    return true;
}

// Where media files are looked for, in order. A media folder given by the host is the only
// place; by default the folder beside the executable, then PREFIX/share/mode13 for an executable
// installed as PREFIX/bin/mode13, then the current directory.
static std::vector<std::string> media_roots() {
    if (!machine_media_dir().empty()) return {machine_media_dir()};
    const std::string exe = exe_dir();
    const size_t slash = exe.rfind('/');
    const std::string prefix = slash == std::string::npos ? "." : exe.substr(0, slash);
    return {exe, prefix + "/share/mode13", "."};
}

static bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Once per boot: when none of the media folders is in any place looked in, says so on standard
// error, since the show then runs black and silent without another word.
static void media_check(const std::vector<std::string>& roots) {
    if (media_checked.exchange(true)) return;
    for (const std::string& root : roots)
        for (const char* folder : {"audios", "images", "font2"}) {
            std::string found;
            if (resolve_in(root, {folder}, &found) && is_dir(found)) return;
        }
    std::string places;
    for (size_t i = 0; i < roots.size(); i++) {
        std::string where = roots[i];
        if (where == ".") {
            char cwd[4096];
            where = getcwd(cwd, sizeof cwd) ? cwd : ".";
            where += " (current folder)";
        }
        places += (i == 0 ? "" : i + 1 == roots.size() ? " or " : ", ") + where;
    }
    std::fprintf(stderr,
                 "mode13: media folders (audios, images, font2) not found in %s%s; the show runs "
                 "without pictures and sound\n",
                 places.c_str(),
                 machine_media_dir().empty() ? " (set MODE13_MEDIA to their folder)"
                                             : " (named by MODE13_MEDIA)");
}

// A DOS path as the host writes it: backslashes become slashes, a drive letter is dropped.
static std::string host_path(const char* path) {
    std::string host;
    for (const char* p = path; *p; p++) host += (*p == '\\') ? '/' : *p;
    if (host.size() >= 2 && host[1] == ':') host = host.substr(2);
    return host;
}

// Opens without blocking (a named pipe with no one at its other end would hold open() forever,
// deaf to every stop request), then refuses what a stream of the show cannot use: a pipe or a
// socket (errno ESPIPE: the recorder seeks, a media file is read by seeking), a folder, and for
// reading anything but a regular file. The stream then blocks as usual.
static FILE* open_stream(const std::string& host, const char* mode, bool writing) {
    int flags = O_NONBLOCK | O_CLOEXEC;
    // Written: never through a link, and truncated only once the descriptor shows a regular file.
    const bool truncate = writing && !std::strchr(mode, 'a') && !std::strchr(mode, 'r');
    if (!writing)
        flags |= std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
    else if (std::strchr(mode, 'a'))
        flags |= O_CREAT | O_APPEND | O_NOFOLLOW | (std::strchr(mode, '+') ? O_RDWR : O_WRONLY);
    else
        flags |= O_CREAT | O_NOFOLLOW | (std::strchr(mode, '+') ? O_RDWR : O_WRONLY);
    if (writing && std::strchr(mode, 'x')) flags |= O_EXCL;
    const int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    int refused = 0;
    if (fstat(fd, &st) != 0)
        refused = errno;
    else if (S_ISDIR(st.st_mode))
        refused = EISDIR;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (!writing && !S_ISREG(st.st_mode)))
        refused = ESPIPE;
    else if (writing && std::strchr(mode, 'd') && !S_ISCHR(st.st_mode))
        refused = ENODEV;
    if (!refused && truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) refused = errno;
    if (!refused && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) refused = errno;
    std::string stream_mode;
    for (const char* m = mode; *m; m++)
        if (*m != 'x' && *m != 'd') stream_mode += *m;
    FILE* f = refused ? nullptr : fdopen(fd, stream_mode.c_str());
    if (!f) {
        if (!refused) refused = errno;
        close(fd);
        errno = refused;
    }
    return f;
}

FILE* pc_fopen(const char* path, const char* mode) {
    if (!path || !mode || !*path) return nullptr;
    bool writing = std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
    bool absolute = path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
    if (writing || absolute) return open_stream(host_path(path), mode, writing);
    std::vector<std::string> parts = split_dos_path(path);
    if (parts.empty()) return nullptr;
    const std::vector<std::string> roots = media_roots();
    media_check(roots);
    std::string host;
    resolve_error = 0;
    for (const std::string& root : roots)
        if (resolve_in(root, parts, &host)) {
            FILE* f = open_stream(host, mode, false);
            if (!f) pc_note_media_failure(path, errno);
            return f;
        }
    if (resolve_error) {
        pc_note_media_failure(path, resolve_error);
        errno = resolve_error;
        return nullptr;
    }
    errno = ENOENT;
    return nullptr;
}

namespace {

// For want of resources, or an I/O error: not the file's own fault.
bool resource_error(int error) {
    return error == ENOMEM || error == EMFILE || error == ENFILE || error == ENOBUFS ||
           error == EIO || error == EAGAIN;
}

} // namespace

void pc_note_failure(const char* what, int error) {
    if (!what) return;
    std::lock_guard<std::mutex> g(lost_lock);
    for (const std::string& n : lost_names)
        if (n == what) return;
    if (lost_names.size() < 64) lost_names.push_back(what);
    lost_count++;
    std::fprintf(stderr, "mode13: %s: %s; the show goes on without it\n", what,
                 std::strerror(error));
}

void pc_note_media_failure(const char* path, int error) {
    if (!path || !*path || !resource_error(error)) return;
    const bool absolute = path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
    if (!absolute) {
        // A missing file is skipped as always: noted only when it is there, or when a folder on
        // the way could not be looked into.
        const std::vector<std::string> parts = split_dos_path(path);
        const int saved = resolve_error;
        resolve_error = 0;
        std::string host;
        bool found = false;
        for (const std::string& root : media_roots())
            if ((found = resolve_in(root, parts, &host))) break;
        const bool unknown = resolve_error != 0;
        resolve_error = saved;
        if (!found && !unknown) return;
    } else if (access(host_path(path).c_str(), F_OK) != 0 && errno == ENOENT) {
        return;
    }
    pc_note_failure(path, error);
}

unsigned pc_failures() {
    std::lock_guard<std::mutex> g(lost_lock);
    return lost_count;
}

PcFileKind pc_file_kind(const char* path) {
    struct stat st;
    if (!path || !*path || stat(host_path(path).c_str(), &st) != 0) return PC_FILE_NONE;
    if (S_ISREG(st.st_mode))
        return access(host_path(path).c_str(), W_OK) == 0 ? PC_FILE_REGULAR : PC_FILE_PROTECTED;
    if (S_ISCHR(st.st_mode)) return PC_FILE_DEVICE;
    if (S_ISDIR(st.st_mode)) return PC_FILE_FOLDER;
    return PC_FILE_OTHER;
}

namespace {

bool under(const std::string& path, const char* folder) {
    const size_t n = std::strlen(folder);
    return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

// The folder part and the last component of a host path ("." for none).
void split_path(const std::string& path, std::string* folder, std::string* leaf) {
    const size_t slash = path.rfind('/');
    // Whole strings assigned: GCC 12 at -O3 sees a copy from a literal as overlapping (-Wrestrict).
    if (slash == std::string::npos) {
        *folder = std::string(1, '.');
        *leaf = path;
    } else {
        *folder = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
        *leaf = path.substr(slash + 1);
    }
}

long name_max(const std::string& folder) {
    const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? n : 255;
}

constexpr int LINKS_MAX = 40; // as the kernel allows on one path

} // namespace

int pc_resolve_output(const char* name, char* out, size_t size, PcFileKind* kind) {
    if (!name || !*name || !out || !size) return ENOENT;
    std::string path = host_path(name);
    bool system_path = false; // a name or link on the way in /dev or /proc
    for (int links = 0;; links++) {
        if (under(path, "/dev") || under(path, "/proc")) system_path = true;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == LINKS_MAX) return ELOOP;
        // A link another user put in a folder others may write to (their own folder aside) is
        // not followed: whoever can swap it could aim the run at any file the run may write.
        std::string link_folder, link_leaf;
        split_path(path, &link_folder, &link_leaf);
        struct stat folder_st;
        if (st.st_uid != geteuid() && stat(link_folder.c_str(), &folder_st) == 0 &&
            (folder_st.st_mode & (S_IWGRP | S_IWOTH)) && st.st_uid != folder_st.st_uid)
            return EPERM;
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return errno;
        target[n] = 0;
        std::string folder, leaf;
        split_path(path, &folder, &leaf);
        path = target[0] == '/' ? std::string(target) : folder + "/" + target;
    }
    std::string folder, leaf;
    split_path(path, &folder, &leaf);
    if (leaf.empty() || leaf == "." || leaf == "..") return EISDIR;
    char real[4096];
    if (!realpath(folder.c_str(), real)) return errno;
    if (leaf.size() > size_t(name_max(real))) return ENAMETOOLONG;
    const std::string resolved = std::string(real) + (real[1] ? "/" : "") + leaf;
    if (resolved.size() + 1 > size) return ENAMETOOLONG;
    if (under(resolved, "/dev") || under(resolved, "/proc")) system_path = true;
    const PcFileKind k = pc_file_kind(resolved.c_str());
    if (system_path && k != PC_FILE_DEVICE) return EPERM;
    std::memcpy(out, resolved.c_str(), resolved.size() + 1);
    if (kind) *kind = k;
    return 0;
}

// "final.part", "final.part2", ...; where those are too long for the folder, "mode13.part",
// "mode13.part2", ... beside it.
bool pc_partial_name(const char* final, int n, char* out, size_t size) {
    if (!final || !*final || n < 1 || !out || !size) return false;
    std::string folder, leaf;
    split_path(host_path(final), &folder, &leaf);
    const std::string suffix = n == 1 ? ".part" : ".part" + std::to_string(n);
    std::string partial = leaf + suffix;
    if (partial.size() > size_t(name_max(folder))) partial = "mode13" + suffix;
    const size_t slash = std::string(final).find_last_of("/\\");
    const std::string name =
        slash == std::string::npos ? partial : std::string(final, slash + 1) + partial;
    if (name.size() + 1 > size) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

int pc_rename(const char* from, const char* to, bool replace) {
    const std::string a = host_path(from), b = host_path(to);
    if (replace) return std::rename(a.c_str(), b.c_str());
    // Only when nothing has that name: a hard link fails when it has; on a file system without
    // hard links, a rename after a look.
    if (link(a.c_str(), b.c_str()) == 0) {
        unlink(a.c_str());
        return 0;
    }
    if (errno == EEXIST) return -1;
    if (access(b.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(a.c_str(), b.c_str());
}

int pc_remove(const char* path) {
    return std::remove(host_path(path).c_str());
}

const char* pc_getenv(const char* name) {
    const char* v = std::getenv(name);
    if (!v && name && std::strcmp(name, "BLASTER") == 0) return "A220 I5 D1 H5 T6";
    return v;
}

bool pc_is_terminal(FILE* stream) {
    return stream && isatty(fileno(stream)) == 1;
}
