// rt_stdio.h -- the runtime's buffered file streams over rt_sys.h, under rt_ names.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A stream. Text streams (no 'b' in the mode, and the three standard ones) write "\n" as DOS's
// "\r\n" and drop the carriage returns they read (their positions count the file's bytes, so
// that a seek inside what a text stream read ahead asks DOS). The program's files are binary.
struct RtFile {
    int handle;     // the DOS handle, -1 for a free slot
    unsigned flags; // RT_FILE_* below
    unsigned char* buffer;
    size_t buffer_size;  // 0: unbuffered
    size_t start, end;   // reading: the bytes not yet taken; writing: [0, end) waits to go out
    long position;       // the handle's own file position
    unsigned char small; // the buffer of an unbuffered stream
};

enum {
    RT_FILE_READ = 1u << 0,
    RT_FILE_WRITE = 1u << 1,
    RT_FILE_APPEND = 1u << 2,
    RT_FILE_TEXT = 1u << 3,
    RT_FILE_EOF = 1u << 4,
    RT_FILE_ERROR = 1u << 5,
    RT_FILE_READING = 1u << 6,     // the buffer holds read bytes
    RT_FILE_WRITING = 1u << 7,     // the buffer holds bytes to write
    RT_FILE_OWN_BUFFER = 1u << 8,  // the buffer came from rt_malloc
    RT_FILE_LINE = 1u << 9,        // flushed at each "\n"
    RT_FILE_DEVICE = 1u << 10,     // a character device (the console)
    RT_FILE_NO_BUFFER = 1u << 11,  // flushed at the end of each call
    RT_FILE_BUFFER_SET = 1u << 12, // setvbuf or the first transfer chose the buffer
};

// Streams open at once, the standard three included.
#define RT_FOPEN_MAX 20
#define RT_BUFSIZ 4096

extern struct RtFile* rt_stdin;
extern struct RtFile* rt_stdout;
extern struct RtFile* rt_stderr;

// Makes the three standard streams over handles 0, 1 and 2 (stdout line-buffered on the
// console, stderr unbuffered) and forgets every other stream.
void rt_stdio_init(void);
// Flushes and closes every stream (the standard ones only flushed).
void rt_stdio_close_all(void);

struct RtFile* rt_fopen(const char* path, const char* mode);
int rt_fclose(struct RtFile* f);
size_t rt_fread(void* data, size_t size, size_t count, struct RtFile* f);
size_t rt_fwrite(const void* data, size_t size, size_t count, struct RtFile* f);
int rt_fgetc(struct RtFile* f);
int rt_ungetc(int c, struct RtFile* f);
int rt_fputc(int c, struct RtFile* f);
int rt_fputs(const char* s, struct RtFile* f);
int rt_puts(const char* s);
char* rt_fgets(char* s, int size, struct RtFile* f);
int rt_fseek(struct RtFile* f, long offset, int whence);
long rt_ftell(struct RtFile* f);
void rt_rewind(struct RtFile* f);
int rt_fflush(struct RtFile* f);                                       // null: every stream
int rt_setvbuf(struct RtFile* f, char* buffer, int mode, size_t size); // mode: _IOFBF/_IOLBF/_IONBF
int rt_ferror(struct RtFile* f);
int rt_feof(struct RtFile* f);
void rt_clearerr(struct RtFile* f);
int rt_fileno(struct RtFile* f);
int rt_remove(const char* path);
int rt_rename(const char* from, const char* to);
int rt_vfprintf(struct RtFile* f, const char* format, va_list args);
int rt_fprintf(struct RtFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int rt_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int rt_vprintf(const char* format, va_list args);
int rt_putchar(int c);
void rt_setbuf(struct RtFile* f, char* buffer);
int rt_isatty(int handle); // 1 a character device; 0 with errno ENOTTY or EBADF

#ifdef __cplusplus
}
#endif
