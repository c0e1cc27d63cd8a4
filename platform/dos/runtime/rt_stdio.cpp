// rt_stdio.cpp -- buffered file streams over the system interface: fopen's modes, reads and
// writes through one buffer a stream, seeks inside what was read, DOS text lines.
#include "platform/dos/runtime/rt_stdio.h"
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_sys.h"

#include <errno.h>

// stdio.h's values, which this file cannot include beside its own FILE.
#define EOF (-1)
// The whence values of rt_fseek's callers, who use the usual stdio.h numbers. rt_sys_seek is given
// the separate RT_SYS_SEEK_ values instead.
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

namespace {

// A stream pointer is the address of a slot in this table, which is why is_open can check a
// pointer by its range. A slot is free while its handle is -1. The zeros of static storage would
// read as handle 0 being open, so rt_stdio_init has to run before the other calls.
RtFile files[RT_FOPEN_MAX];
// Static buffers let stdout and stderr print without a request to the heap.
unsigned char stdout_buffer[RT_BUFSIZ];
unsigned char stderr_buffer[128];

// The range is tested before the handle is read, so a null pointer or one from elsewhere is
// refused without being followed.
bool is_open(const RtFile* f) {
    return f >= files && f < files + RT_FOPEN_MAX && f->handle >= 0;
}

// Returns -1 so that a caller can record the error and leave in one statement. The flag stays set
// until rt_clearerr is called or the slot is reset.
int fail(RtFile* f, int error) {
    if (f) f->flags |= RT_FILE_ERROR;
    rt_set_errno(error);
    return -1;
}

// A buffer for the first transfer of a stream that has none yet: one from the heap, else the
// one-byte buffer of an unbuffered stream.
void ensure_buffer(RtFile* f) {
    if (f->buffer) return;
    f->buffer = static_cast<unsigned char*>(rt_malloc(RT_BUFSIZ));
    if (f->buffer) {
        f->buffer_size = RT_BUFSIZ;
        f->flags |= RT_FILE_OWN_BUFFER;
    } else {
        // With one byte of buffer, put_raw sends its data straight out and a text read refills a
        // byte at a time: slower, but the stream still works without heap memory. The byte is part
        // of the slot, so it must not be freed.
        f->buffer = &f->small;
        f->buffer_size = 1;
    }
    f->flags |= RT_FILE_BUFFER_SET;
}

// Sends what waits in the buffer. 0, or -1 with the error flag set.
int flush_write(RtFile* f) {
    if (!(f->flags & RT_FILE_WRITING)) return 0;
    const size_t n = f->end;
    // The writing state is cleared before the system call, so bytes that fail to go out are
    // dropped and a later flush does not send them again.
    f->end = 0;
    f->flags &= ~RT_FILE_WRITING;
    if (!n) return 0;
    const long written = rt_sys_write(f->handle, f->buffer, n);
    if (written > 0) f->position += written;
    if (written < 0) return fail(f, int(-written));
    // DOS reports a full disk as a short count without an error, so a short write is turned into
    // ENOSPC here.
    if (size_t(written) < n) return fail(f, ENOSPC);
    return 0;
}

// Gives up the bytes read ahead, putting the handle back where the reader is.
int drop_read(RtFile* f) {
    if (!(f->flags & RT_FILE_READING)) return 0;
    const size_t ahead = f->end - f->start;
    f->start = f->end = 0;
    f->flags &= ~RT_FILE_READING;
    // A device has no position to go back to, so its unread bytes are just forgotten. In a binary
    // file with the handle at 4096 and bytes 100 to 4095 still unread, ahead is 3996 and the seek
    // below goes to 100.
    if (!ahead || (f->flags & RT_FILE_DEVICE)) return 0;
    const long at = rt_sys_seek(f->handle, f->position - long(ahead), RT_SYS_SEEK_SET);
    if (at < 0) return fail(f, int(-at));
    f->position = at;
    return 0;
}

// Turns the stream to writing. Bytes read ahead are given up first, so that the write lands where
// the reader stopped and not where the handle is. An append stream moves to the end whenever a new
// run of writing begins; inside a run the early return skips that seek.
int start_writing(RtFile* f) {
    if (!(f->flags & RT_FILE_WRITE)) return fail(f, EBADF);
    if (f->flags & RT_FILE_WRITING) return 0;
    if (drop_read(f)) return -1;
    ensure_buffer(f);
    if (f->flags & RT_FILE_APPEND) {
        const long at = rt_sys_seek(f->handle, 0, RT_SYS_SEEK_END);
        if (at < 0) return fail(f, int(-at));
        f->position = at;
    }
    f->flags |= RT_FILE_WRITING;
    f->end = 0;
    return 0;
}

// Writes bytes as they stand: through the buffer, or straight from `data` when the buffer is
// empty and they would fill it.
int put_raw(RtFile* f, const unsigned char* data, size_t n) {
    while (n) {
        // With a 4096-byte buffer, 5000 bytes on an empty buffer go out in one call. If 100 bytes
        // wait already, 3996 are copied to fill the buffer, it is flushed, and the last 1004 stay
        // in it. Going direct while bytes wait would put the output out of order.
        if (f->end == 0 && n >= f->buffer_size) {
            const long written = rt_sys_write(f->handle, data, n);
            if (written > 0) f->position += written;
            if (written < 0) return fail(f, int(-written));
            if (size_t(written) < n) return fail(f, ENOSPC);
            return 0;
        }
        size_t k = f->buffer_size - f->end;
        if (k > n) k = n;
        rt_memcpy(f->buffer + f->end, data, k);
        f->end += k;
        data += k;
        n -= k;
        if (f->end == f->buffer_size) {
            f->flags |= RT_FILE_WRITING;
            if (flush_write(f)) return -1;
            // flush_write cleared the flag, but the run of writing goes on. Without it a later
            // flush would overlook the bytes copied next.
            f->flags |= RT_FILE_WRITING;
        }
    }
    return 0;
}

// Writes `n` bytes of the caller's: "\n" becomes "\r\n" on a text stream; a line-buffered
// stream goes out at a line's end.
int put_bytes(RtFile* f, const void* data, size_t n) {
    if (start_writing(f)) return -1;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bool line = false;
    // A text stream given "ab\ncd" puts "ab", "\r\n" and "cd" in turn, so 5 bytes become 6. A
    // binary stream that is line-buffered also takes this path, to notice the line's end, but
    // writes the "\n" alone.
    if (f->flags & (RT_FILE_TEXT | RT_FILE_LINE)) {
        while (n) {
            const unsigned char* nl = static_cast<const unsigned char*>(rt_memchr(p, '\n', n));
            const size_t k = nl ? size_t(nl - p) : n;
            if (put_raw(f, p, k)) return -1;
            p += k;
            n -= k;
            if (!nl) break;
            line = true;
            static const unsigned char crlf[2] = {'\r', '\n'};
            const bool text = f->flags & RT_FILE_TEXT;
            if (put_raw(f, text ? crlf : crlf + 1, text ? 2 : 1)) return -1;
            ++p;
            --n;
        }
    } else if (put_raw(f, p, n)) {
        return -1;
    }
    // One flush after the whole call, not one for each line. It also sends the characters after
    // the last "\n".
    if (line && (f->flags & RT_FILE_LINE)) return flush_write(f);
    return 0;
}

// Ends a call on a stream that keeps nothing back.
int end_call(RtFile* f) {
    // The flush waits for the end of the call, so that the pieces of a short message to stderr
    // gather in its 128-byte buffer and leave in one write.
    return (f->flags & RT_FILE_NO_BUFFER) ? flush_write(f) : 0;
}

// Turns the stream to reading. Bytes waiting to be written go out first, since both directions
// share one buffer and one handle position.
int start_reading(RtFile* f) {
    if (!(f->flags & RT_FILE_READ)) return fail(f, EBADF);
    if (f->flags & RT_FILE_READING) return 0;
    if (flush_write(f)) return -1;
    // Reading from the console sends what was written to the screen first.
    if ((f->flags & RT_FILE_DEVICE) && rt_stdout != f && is_open(rt_stdout) &&
        (rt_stdout->flags & RT_FILE_DEVICE))
        rt_fflush(rt_stdout);
    ensure_buffer(f);
    f->start = f->end = 0;
    f->flags |= RT_FILE_READING;
    return 0;
}

// Reads the next piece into the buffer; a text stream drops its carriage returns. Returns the
// bytes there, 0 at the end or -1 on an error.
long refill(RtFile* f) {
    for (;;) {
        const long r = rt_sys_read(f->handle, f->buffer, f->buffer_size);
        if (r < 0) return fail(f, int(-r));
        if (r == 0) {
            // The flag is a report for rt_feof. The read functions don't test it, so a later read
            // asks DOS again.
            f->flags |= RT_FILE_EOF;
            return 0;
        }
        // The position counts the bytes taken from the file, before the carriage returns are
        // dropped, because it has to match the handle.
        f->position += r;
        size_t n = size_t(r);
        if (f->flags & RT_FILE_TEXT) {
            size_t kept = 0;
            for (size_t i = 0; i < n; ++i)
                if (f->buffer[i] != '\r') f->buffer[kept++] = f->buffer[i];
            n = kept;
        }
        f->start = 0;
        f->end = n;
        // A piece made of carriage returns alone leaves nothing. Returning 0 then would look like
        // the end of the file, so the loop reads on.
        if (n) return long(n);
    }
}

// Copies what the buffer holds first, then reads big remainders straight into the caller's memory.
// Returns the bytes delivered, which may be fewer than asked; the stream's flags tell an end from
// an error.
size_t get_bytes(RtFile* f, void* data, size_t n) {
    if (start_reading(f)) return 0;
    unsigned char* p = static_cast<unsigned char*>(data);
    size_t got = 0;
    while (got < n) {
        if (f->start < f->end) {
            size_t k = f->end - f->start;
            if (k > n - got) k = n - got;
            rt_memcpy(p + got, f->buffer + f->start, k);
            f->start += k;
            got += k;
            continue;
        }
        // If 10000 bytes are wanted and 96 are buffered, the other 9904 are asked for directly.
        // Text must go through refill, where its carriage returns are dropped.
        if (n - got >= f->buffer_size && !(f->flags & RT_FILE_TEXT)) {
            f->start = f->end = 0; // the buffer no longer holds the bytes before the handle
            const long r = rt_sys_read(f->handle, p + got, n - got);
            if (r < 0) {
                fail(f, int(-r));
                break;
            }
            if (r == 0) {
                f->flags |= RT_FILE_EOF;
                break;
            }
            f->position += r;
            got += size_t(r);
            continue;
        }
        if (refill(f) <= 0) break;
    }
    return got;
}

// Doesn't mark the slot as taken: rt_fopen does that by storing the handle, so an open that fails
// has nothing to undo.
RtFile* free_slot() {
    for (RtFile& f : files)
        if (f.handle < 0) return &f;
    return nullptr;
}

} // namespace

RtFile* rt_stdin = &files[0];
RtFile* rt_stdout = &files[1];
RtFile* rt_stderr = &files[2];

void rt_stdio_init(void) {
    for (RtFile& f : files) f = RtFile{-1, 0, nullptr, 0, 0, 0, 0, 0};
    for (int h = 0; h < 3; ++h) {
        RtFile& f = files[h];
        f.handle = h;
        f.flags = RT_FILE_TEXT | (h == 0 ? RT_FILE_READ : RT_FILE_WRITE);
        if (rt_sys_isatty(h) > 0) f.flags |= RT_FILE_DEVICE;
    }
    files[1].buffer = stdout_buffer;
    files[1].buffer_size = sizeof stdout_buffer;
    // The loop above must have set the device flag by now. On the console stdout goes out by
    // lines; sent to a file it waits for a full buffer or a flush.
    files[1].flags |= RT_FILE_BUFFER_SET | ((files[1].flags & RT_FILE_DEVICE) ? RT_FILE_LINE : 0);
    files[2].buffer = stderr_buffer;
    files[2].buffer_size = sizeof stderr_buffer;
    files[2].flags |= RT_FILE_BUFFER_SET | RT_FILE_NO_BUFFER;
}

// rt_run_exit_functions calls this after the registered functions, so that those can still print.
void rt_stdio_close_all(void) {
    for (int i = 0; i < RT_FOPEN_MAX; ++i) {
        RtFile* f = &files[i];
        if (f->handle < 0) continue;
        if (i < 3)
            rt_fflush(f);
        else
            rt_fclose(f);
    }
}

RtFile* rt_fopen(const char* path, const char* mode) {
    if (!path || !mode || !*path) {
        rt_set_errno(!path || !mode ? EINVAL : ENOENT);
        return nullptr;
    }
    unsigned flags = RT_FILE_TEXT;
    int how;
    bool plus = false, exclusive = false;
    switch (mode[0]) {
    case 'r': how = RT_SYS_EXISTING, flags |= RT_FILE_READ; break;
    case 'w': how = RT_SYS_TRUNCATE, flags |= RT_FILE_WRITE; break;
    case 'a': how = RT_SYS_EXISTING, flags |= RT_FILE_WRITE | RT_FILE_APPEND; break;
    default: rt_set_errno(EINVAL); return nullptr;
    }
    // The letters may come in any order, so "rb+" and "r+b" mean the same.
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+')
            plus = true;
        else if (*m == 'b')
            flags &= ~RT_FILE_TEXT;
        else if (*m == 't')
            flags |= RT_FILE_TEXT;
        else if (*m == 'x')
            exclusive = true;
        else
            break; // glibc's extensions ('c', 'e', 'm', ",ccs=") are not this system's
    }
    if (exclusive) {
        if (mode[0] != 'w') {
            rt_set_errno(EINVAL);
            return nullptr;
        }
        // Replaces the truncating open, so that an existing file isn't emptied.
        how = RT_SYS_NEW;
    }
    if (plus) flags |= RT_FILE_READ | RT_FILE_WRITE;
    // The slot is found before the file is opened, so a full table can't leave a truncated file or
    // a stray handle behind.
    RtFile* f = free_slot();
    if (!f) {
        rt_set_errno(EMFILE);
        return nullptr;
    }
    const int access = (flags & RT_FILE_READ) && (flags & RT_FILE_WRITE) ? RT_SYS_RDWR
                       : (flags & RT_FILE_WRITE)                         ? RT_SYS_WRITE
                                                                         : RT_SYS_READ;
    int handle = rt_sys_open(path, access | how);
    // Appending tries the existing file first, to keep its contents, and creates one when there is
    // none.
    if (handle == -ENOENT && mode[0] == 'a') handle = rt_sys_open(path, access | RT_SYS_NEW);
    if (handle < 0) {
        rt_set_errno(-handle);
        return nullptr;
    }
    *f = RtFile{handle, flags, nullptr, 0, 0, 0, 0, 0};
    if (rt_sys_isatty(handle) > 0) f->flags |= RT_FILE_DEVICE;
    return f;
}

int rt_fclose(RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    // A stream that lost data closes with an error too, whenever the loss was first reported.
    int result = rt_fflush(f) == 0 && !(f->flags & RT_FILE_ERROR) ? 0 : EOF;
    // The handle is closed even if the flush failed, and the slot is freed even if the close
    // fails, so an error uses up neither a slot nor a buffer. The caller must not use the pointer
    // again in either case.
    const int closed = rt_sys_close(f->handle);
    if (closed < 0) {
        rt_set_errno(-closed);
        result = EOF;
    }
    // Buffers given by the caller, the static ones and the slot's own byte don't carry this flag
    // and are left alone.
    if (f->flags & RT_FILE_OWN_BUFFER) rt_free(f->buffer);
    *f = RtFile{-1, 0, nullptr, 0, 0, 0, 0, 0};
    return result;
}

size_t rt_fread(void* data, size_t size, size_t count, RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return 0;
    }
    if (!size || !count) return 0;
    // Keeps the product below from wrapping. With a 32-bit size_t, 65536 items of 65536 bytes
    // would multiply to 0; here 65536 is above 65535, the largest count allowed for that size, and
    // the call fails.
    if (count > ~size_t(0) / size) {
        fail(f, EOVERFLOW);
        return 0;
    }
    // Counts whole items: 10 bytes read for items of 4 give 2, though the 2 bytes left over were
    // taken from the stream and stored too.
    return get_bytes(f, data, size * count) / size;
}

size_t rt_fwrite(const void* data, size_t size, size_t count, RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return 0;
    }
    if (!size || !count) return 0;
    if (count > ~size_t(0) / size) {
        fail(f, EOVERFLOW);
        return 0;
    }
    const bool ok = put_bytes(f, data, size * count) == 0 && end_call(f) == 0;
    // The result is count or 0. After a failure part of the data may have reached the file
    // already.
    return ok ? count : 0;
}

int rt_fgetc(RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    // The short way for a byte already in the buffer. It comes back as 0 to 255, so a 0xFF in the
    // file is not mistaken for EOF.
    if ((f->flags & RT_FILE_READING) && f->start < f->end) return f->buffer[f->start++];
    unsigned char c;
    return get_bytes(f, &c, 1) == 1 ? c : EOF;
}

int rt_ungetc(int c, RtFile* f) {
    if (!is_open(f) || c == EOF) return EOF;
    if (start_reading(f)) return EOF;
    if (f->start == 0) {
        if (f->end != 0) return EOF; // one byte back is all a stream keeps
        f->end = 1;                  // the handle stays; ftell counts the byte as not yet read
        f->start = 1;
    }
    // Steps back over the byte last taken and stores the new one in its place.
    f->buffer[--f->start] = static_cast<unsigned char>(c);
    f->flags &= ~RT_FILE_EOF;
    return static_cast<unsigned char>(c);
}

int rt_fputc(int c, RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    if (put_bytes(f, &byte, 1) || end_call(f)) return EOF;
    // The value written, not the argument: -1 writes 0xFF and returns 255, so EOF still means
    // failure.
    return byte;
}

int rt_fputs(const char* s, RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    if (put_bytes(f, s, rt_strlen(s)) || end_call(f)) return EOF;
    return 1;
}

int rt_puts(const char* s) {
    if (!is_open(rt_stdout)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    // The text and its line end share one end_call, so an unbuffered stdout isn't flushed between
    // them.
    if (put_bytes(rt_stdout, s, rt_strlen(s)) || put_bytes(rt_stdout, "\n", 1) ||
        end_call(rt_stdout))
        return EOF;
    return 1;
}

// Keeps the "\n" and leaves room for the terminator: with size 4, "hello" gives "hel" and the next
// call goes on at "lo".
char* rt_fgets(char* s, int size, RtFile* f) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        const int c = rt_fgetc(f);
        if (c == EOF) break;
        s[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // The order of the tests matters. For a stream that isn't open rt_fgetc returns EOF at once, n
    // stays 0, and f is not followed.
    if (n == 0 || (f->flags & RT_FILE_ERROR)) return nullptr;
    s[n] = 0;
    return s;
}

long rt_ftell(RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return -1;
    }
    if (f->flags & RT_FILE_DEVICE) {
        rt_set_errno(ESPIPE);
        return -1;
    }
    // The reader is behind the handle by what is still unread; a writer is ahead of it by what
    // still waits. A handle at 200 with 30 bytes waiting gives 230.
    if (f->flags & RT_FILE_READING) return f->position - long(f->end - f->start);
    if (f->flags & RT_FILE_WRITING) return f->position + long(f->end);
    return f->position;
}

int rt_fseek(RtFile* f, long offset, int whence) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return -1;
    }
    if (f->flags & RT_FILE_DEVICE) {
        rt_set_errno(ESPIPE);
        return -1;
    }
    long target;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        const long here = rt_ftell(f);
        // Tests the sum before making it, as a signed overflow would be undefined. A sum below
        // zero is caught further down.
        if (offset > 0 && here > 0x7FFFFFFFL - offset) {
            rt_set_errno(EOVERFLOW);
            return -1;
        }
        target = here + offset;
    } else if (whence == SEEK_END) {
        // Waiting bytes must go out first, or the size wouldn't include them.
        if (flush_write(f)) return -1;
        const long size = rt_sys_seek(f->handle, 0, RT_SYS_SEEK_END);
        if (size < 0) {
            rt_set_errno(int(-size));
            return -1;
        }
        // The handle moved: what was read ahead no longer lies behind it.
        f->position = size;
        f->start = f->end = 0;
        f->flags &= ~RT_FILE_READING;
        if (offset > 0 && size > 0x7FFFFFFFL - offset) {
            rt_set_errno(EOVERFLOW);
            return -1;
        }
        target = size + offset;
    } else {
        rt_set_errno(EINVAL);
        return -1;
    }
    if (target < 0) {
        rt_set_errno(EINVAL);
        return -1;
    }
    // Inside what was read ahead of a binary stream: no call at all.
    if ((f->flags & RT_FILE_READING) && !(f->flags & RT_FILE_TEXT) && target <= f->position &&
        target >= f->position - long(f->end)) {
        // The buffer holds the file's bytes from position - end up to position. With both at 4096,
        // a target of 1000 gives start 1000. A target equal to the position leaves nothing unread,
        // and the next read refills.
        f->start = f->end - size_t(f->position - target);
        f->flags &= ~RT_FILE_EOF;
        return 0;
    }
    // Waiting bytes belong at the old position, so they must leave before the handle moves.
    if (flush_write(f)) return -1;
    f->start = f->end = 0;
    f->flags &= ~RT_FILE_READING;
    const long at = rt_sys_seek(f->handle, target, RT_SYS_SEEK_SET);
    if (at < 0) {
        rt_set_errno(int(-at));
        return -1;
    }
    f->position = at;
    f->flags &= ~RT_FILE_EOF;
    return 0;
}

void rt_rewind(RtFile* f) {
    // A seek that works clears the end flag but not the error flag; rt_clearerr does both.
    if (rt_fseek(f, 0, SEEK_SET) == 0) rt_clearerr(f);
}

int rt_fflush(RtFile* f) {
    if (!f) {
        int result = 0;
        // A failure on one stream doesn't stop the others from being flushed. Streams that are
        // reading are left as they are.
        for (RtFile& g : files)
            if (g.handle >= 0 && (g.flags & RT_FILE_WRITING) && flush_write(&g)) result = EOF;
        return result;
    }
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return EOF;
    }
    if (f->flags & RT_FILE_WRITING) return flush_write(f) ? EOF : 0;
    // After reading, a flush puts the handle where the reader is (as glibc does).
    if (f->flags & RT_FILE_READING) return drop_read(f) ? EOF : 0;
    return 0;
}

int rt_setvbuf(RtFile* f, char* buffer, int mode, size_t size) {
    if (!is_open(f) || (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)) {
        rt_set_errno(EINVAL);
        return -1;
    }
    // What waits lies in the old buffer, so it has to be sent before the buffer is exchanged.
    if (rt_fflush(f)) return -1;
    if (f->flags & RT_FILE_READING) drop_read(f);
    unsigned char* chosen;
    size_t chosen_size;
    bool own = false;
    if (mode == _IONBF) {
        chosen = &f->small;
        chosen_size = 1;
    } else if (buffer && size) {
        // The caller keeps ownership, and the memory must last until the stream is closed or gets
        // another buffer.
        chosen = reinterpret_cast<unsigned char*>(buffer);
        chosen_size = size;
    } else {
        chosen_size = size ? size : RT_BUFSIZ;
        chosen = static_cast<unsigned char*>(rt_malloc(chosen_size));
        // The old buffer is not freed yet, so when memory runs out the stream simply keeps it.
        if (!chosen) return -1;
        own = true;
    }
    if (f->flags & RT_FILE_OWN_BUFFER) rt_free(f->buffer);
    f->buffer = chosen;
    f->buffer_size = chosen_size;
    f->flags &= ~(RT_FILE_OWN_BUFFER | RT_FILE_LINE | RT_FILE_NO_BUFFER);
    f->flags |= RT_FILE_BUFFER_SET | (own ? RT_FILE_OWN_BUFFER : 0) |
                (mode == _IOLBF ? RT_FILE_LINE : 0) | (mode == _IONBF ? RT_FILE_NO_BUFFER : 0);
    return 0;
}

int rt_ferror(RtFile* f) {
    return is_open(f) && (f->flags & RT_FILE_ERROR) ? 1 : 0;
}

int rt_feof(RtFile* f) {
    return is_open(f) && (f->flags & RT_FILE_EOF) ? 1 : 0;
}

void rt_clearerr(RtFile* f) {
    if (is_open(f)) f->flags &= ~(RT_FILE_EOF | RT_FILE_ERROR);
}

// The handle may be ahead of the reader or behind the writer. Call rt_fflush before using it
// directly.
int rt_fileno(RtFile* f) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return -1;
    }
    return f->handle;
}

int rt_remove(const char* path) {
    const int r = rt_sys_remove(path);
    // The system calls return a negated errno value, turned here into -1 and errno.
    if (r < 0) {
        rt_set_errno(-r);
        return -1;
    }
    return 0;
}

int rt_rename(const char* from, const char* to) {
    const int r = rt_sys_rename(from, to);
    if (r < 0) {
        rt_set_errno(-r);
        return -1;
    }
    return 0;
}

namespace {

// The output callback that rt_vformat gets; the context carries the stream. The text goes through
// put_bytes, so formatted output has the same line ends and line flushes as the rest.
int stream_put(void* context, const char* text, size_t length) {
    return put_bytes(static_cast<RtFile*>(context), text, length);
}

} // namespace

int rt_vfprintf(RtFile* f, const char* format, va_list args) {
    if (!is_open(f)) {
        rt_set_errno(EBADF);
        return -1;
    }
    const int n = rt_vformat(stream_put, f, format, args);
    // end_call comes first so that an unbuffered stream sends the pieces already made even when
    // the formatting failed.
    if (end_call(f) || n < 0) return -1;
    return n;
}

int rt_fprintf(RtFile* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = rt_vfprintf(f, format, args);
    va_end(args);
    return n;
}

int rt_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = rt_vfprintf(rt_stdout, format, args);
    va_end(args);
    return n;
}

int rt_putchar(int c) {
    return rt_fputc(c, rt_stdout);
}

int rt_vprintf(const char* format, va_list args) {
    return rt_vfprintf(rt_stdout, format, args);
}

void rt_setbuf(RtFile* f, char* buffer) {
    // A buffer passed here must hold RT_BUFSIZ bytes; null makes the stream unbuffered.
    rt_setvbuf(f, buffer, buffer ? _IOFBF : _IONBF, RT_BUFSIZ);
}

int rt_isatty(int handle) {
    // Takes a DOS handle, not a stream. The answer has three cases: above 0 a device, 0 something
    // else, below 0 a negated errno value.
    const int r = rt_sys_isatty(handle);
    if (r < 0)
        rt_set_errno(-r);
    else if (r == 0)
        rt_set_errno(ENOTTY);
    return r > 0;
}

// getc and putc are paired with the same functions as fgetc and fputc.
RT_LIBC(isatty, rt_isatty)
RT_LIBC(stdin, rt_stdin)
RT_LIBC(stdout, rt_stdout)
RT_LIBC(stderr, rt_stderr)
RT_LIBC(fopen, rt_fopen)
RT_LIBC(fclose, rt_fclose)
RT_LIBC(fread, rt_fread)
RT_LIBC(fwrite, rt_fwrite)
RT_LIBC(fgetc, rt_fgetc)
RT_LIBC(getc, rt_fgetc)
RT_LIBC(ungetc, rt_ungetc)
RT_LIBC(fputc, rt_fputc)
RT_LIBC(putc, rt_fputc)
RT_LIBC(putchar, rt_putchar)
RT_LIBC(fputs, rt_fputs)
RT_LIBC(puts, rt_puts)
RT_LIBC(fgets, rt_fgets)
RT_LIBC(fseek, rt_fseek)
RT_LIBC(ftell, rt_ftell)
RT_LIBC(rewind, rt_rewind)
RT_LIBC(fflush, rt_fflush)
RT_LIBC(setvbuf, rt_setvbuf)
RT_LIBC(setbuf, rt_setbuf)
RT_LIBC(ferror, rt_ferror)
RT_LIBC(feof, rt_feof)
RT_LIBC(clearerr, rt_clearerr)
RT_LIBC(fileno, rt_fileno)
RT_LIBC(remove, rt_remove)
RT_LIBC(rename, rt_rename)
RT_LIBC(vfprintf, rt_vfprintf)
RT_LIBC(fprintf, rt_fprintf)
RT_LIBC(vprintf, rt_vprintf)
RT_LIBC(printf, rt_printf)
