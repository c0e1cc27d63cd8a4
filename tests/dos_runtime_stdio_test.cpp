// dos_runtime_stdio_test.cpp -- the DOS runtime's file streams over an in-memory DOS: modes,
// buffering, seeks against a model file, a full disk, text lines, the standard streams.
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_stdio.h"
#include "platform/dos/runtime/rt_sys.h"

#include "dos_runtime/fake_sys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the runtime's buffered streams through their public calls and compares what comes out
// with the bytes held by an in-memory DOS. The fake's files, console text, free space and call
// counters are one shared global, reset before each test, so a test can tell bytes still waiting
// in a buffer from bytes already sent. Tests set up files or limits in the fake, act through a
// stream, then look at the fake again, often both before and after a flush or close. Failures are
// checked by return value, by the stream's error flag and by the runtime's own error number.
class DosRuntimeStdio : public ::testing::Test {
protected:
    void SetUp() override { fake_dos_reset(); }
    // Stores the bytes straight in the fake's file table, replacing earlier contents, without
    // going through a stream.
    static void put_file(const std::string& name, const std::string& text) {
        fake_dos.files[name].assign(text.begin(), text.end());
    }
    static int err() { return *rt_errno_location(); }
};

TEST_F(DosRuntimeStdio, ModesOpenCreateTruncateAppendOrRefuse) {
    put_file("OLD.BIN", "0123456789");
    struct Case {
        const char* mode;
        bool opens;
        // Compared only when the open is refused; the 0 given for modes that open is not checked.
        int error;
        const char* after; // the file once "ab" is written and the stream closed
    } cases[] = {
        {"rb", true, 0, "0123456789"},
        {"r+b", true, 0, "ab23456789"},
        {"wb", true, 0, "ab"},
        {"ab", true, 0, "0123456789ab"},
        {"wbx", false, EEXIST, "0123456789"},
        {"w+b", true, 0, "ab"},
        {"a+b", true, 0, "0123456789ab"},
        {"rbx", false, EINVAL, "0123456789"},
        {"q", false, EINVAL, "0123456789"},
        {"", false, EINVAL, "0123456789"},
    };
    for (const Case& c : cases) {
        // Restored for each case, because "wb" leaves just "ab" behind and the append case after
        // it expects the ten digits to be there.
        put_file("OLD.BIN", "0123456789");
        rt_set_errno(0);
        RtFile* f = rt_fopen("OLD.BIN", c.mode);
        ASSERT_EQ(f != nullptr, c.opens) << c.mode;
        if (!f) {
            EXPECT_EQ(err(), c.error) << c.mode;
        } else {
            // Among the modes that open, "rb" alone may not write: its fwrite gives 0, the error
            // flag is set and the close returns EOF. "r+b" begins with 'r' too, but its '+' allows
            // writing.
            const bool writes = c.mode[0] != 'r' || std::strchr(c.mode, '+');
            EXPECT_EQ(rt_fwrite("ab", 1, 2, f), writes ? 2u : 0u) << c.mode;
            EXPECT_EQ(rt_ferror(f), writes ? 0 : 1) << c.mode;
            EXPECT_EQ(rt_fclose(f), writes ? 0 : EOF) << c.mode; // a failed write is told again
        }
        // Checked for refused modes as well: "wbx" must fail without emptying the file. "r+b"
        // overwrites from the start and truncates nothing, hence "ab23456789".
        EXPECT_EQ(fake_file("OLD.BIN"), c.after) << c.mode;
    }
    rt_set_errno(0);
    EXPECT_EQ(rt_fopen("MISSING.BIN", "rb"), nullptr);
    EXPECT_EQ(err(), ENOENT);
    // The 'x' refuses existing files only, so the kind of mode that gave EEXIST above succeeds on
    // a new name.
    RtFile* made = rt_fopen("NEW.BIN", "wbx");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(rt_fclose(made), 0);
    RtFile* appended = rt_fopen("NEW2.BIN", "ab"); // "a" makes a file that is not there
    ASSERT_NE(appended, nullptr);
    // The 1 means success and is not a length; the longer prompt in the console test returns 1 as
    // well.
    EXPECT_EQ(rt_fputs("x", appended), 1);
    EXPECT_EQ(rt_fclose(appended), 0);
    EXPECT_EQ(fake_file("NEW2.BIN"), "x");
}

TEST_F(DosRuntimeStdio, SmallWritesGoOutInBufferfulsAndLargeOnesStraight) {
    RtFile* f = rt_fopen("OUT.BIN", "wb");
    ASSERT_NE(f, nullptr);
    std::string expected;
    // Pieces are 8 to 10 bytes long, 9890 bytes in all, so sending each one by itself would take
    // 1000 DOS writes.
    for (int i = 0; i < 1000; ++i) {
        const std::string piece = "piece " + std::to_string(i) + ";";
        ASSERT_EQ(rt_fwrite(piece.data(), 1, piece.size(), f), piece.size());
        expected += piece;
    }
    EXPECT_LE(fake_dos.writes, int(expected.size() / RT_BUFSIZ)); // whole buffers only so far
    const std::vector<char> big(3 * RT_BUFSIZ + 5, 'B');
    // One item of the whole size, so success is 1 and not a byte count.
    ASSERT_EQ(rt_fwrite(big.data(), big.size(), 1, f), 1u);
    expected.append(big.begin(), big.end());
    EXPECT_EQ(rt_ftell(f), long(expected.size()));
    EXPECT_EQ(rt_fclose(f), 0);
    // Pieces still buffered when the large block arrives must reach the disk ahead of it; sending
    // the block first would show here as swapped bytes.
    EXPECT_EQ(fake_file("OUT.BIN"), expected);
    // The two extra writes leave room for flushes of part-filled buffers.
    EXPECT_LE(fake_dos.writes, int(expected.size() / RT_BUFSIZ) + 2);
}

TEST_F(DosRuntimeStdio, ABufferOfTheCallersCarriesAMegabyteWriteWhole) {
    // The stream works in this memory after rt_setvbuf, so it has to outlive the rt_fclose below.
    std::vector<char> buffer(65536);
    RtFile* f = rt_fopen("BIG.AVI", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rt_setvbuf(f, buffer.data(), _IOFBF, buffer.size()), 0);
    std::string expected;
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 19999, so pieces fall across the buffer's edges at varied places,
        // and the changing letter makes a lost or swapped piece visible.
        std::string piece(rng() % 20000, char('a' + i % 26));
        ASSERT_EQ(rt_fwrite(piece.data(), 1, piece.size(), f), piece.size());
        expected += piece;
    }
    // Patch a header field back at the start, as the AVI writer does, and carry on at the end.
    ASSERT_EQ(rt_fseek(f, 4, SEEK_SET), 0);
    ASSERT_EQ(rt_fwrite("SIZE", 1, 4, f), 4u);
    expected.replace(4, 4, "SIZE");
    // After the patch the position is 8; without this seek "END" would overwrite bytes 8 to 10
    // instead of extending the file.
    ASSERT_EQ(rt_fseek(f, long(expected.size()), SEEK_SET), 0);
    ASSERT_EQ(rt_fwrite("END", 1, 3, f), 3u);
    expected += "END";
    EXPECT_EQ(rt_fclose(f), 0);
    EXPECT_EQ(fake_file("BIG.AVI"), expected);
    EXPECT_LE(fake_dos.largest_write, expected.size());
}

// Reads, writes, seeks and tells on one "r+b" stream against the same steps on a model file.
TEST_F(DosRuntimeStdio, RandomReadsWritesAndSeeksMatchAModelFile) {
    std::string model(50000, 0);
    std::mt19937 rng(99);
    for (char& c : model) c = char(rng());
    fake_dos.files["DATA.BIN"].assign(model.begin(), model.end());
    RtFile* f = rt_fopen("DATA.BIN", "r+b");
    ASSERT_NE(f, nullptr);
    long at = 0;
    // ISO C asks for a seek or flush between reading and writing on an update stream. These steps
    // come in random order without one, so the runtime has to manage the switch itself. The fixed
    // seed repeats the same sequence on every run.
    for (int step = 0; step < 5000; ++step) {
        const unsigned op = rng() % 6;
        if (op == 0) {
            // Targets reach up to 99 bytes past the end, which a seek must accept without changing
            // the file's size.
            const long to = long(rng() % (model.size() + 100));
            ASSERT_EQ(rt_fseek(f, to, SEEK_SET), 0);
            at = to;
        } else if (op == 1) {
            const long by = long(rng() % 2000) - 1000;
            // A move to before byte 0 must fail and leave the position alone; the model's position
            // stays put too, so later steps would expose a stream that had moved.
            if (at + by < 0) {
                EXPECT_EQ(rt_fseek(f, by, SEEK_CUR), -1);
                EXPECT_EQ(err(), EINVAL);
            } else {
                ASSERT_EQ(rt_fseek(f, by, SEEK_CUR), 0);
                at += by;
            }
        } else if (op == 2) {
            char buf[9000];
            const size_t n = rng() % sizeof buf;
            const size_t got = rt_fread(buf, 1, n, f);
            // Beyond the end nothing is available; the test also avoids an unsigned subtraction
            // that would wrap to a huge count.
            const size_t avail = size_t(at) < model.size() ? model.size() - size_t(at) : 0;
            ASSERT_EQ(got, std::min(n, avail)) << "step " << step;
            ASSERT_EQ(std::string(buf, got),
                      model.substr(size_t(std::min<long>(at, long(model.size()))), got));
            at += long(got);
            // A short read has met the end of the file; the flag is cleared so that it does not
            // carry into later steps.
            if (got < n) {
                EXPECT_TRUE(rt_feof(f));
                rt_clearerr(f);
            }
        } else if (op == 3) {
            std::string piece(rng() % 6000, 0);
            for (char& c : piece) c = char(rng());
            ASSERT_EQ(rt_fwrite(piece.data(), 1, piece.size(), f), piece.size());
            if (size_t(at) > model.size()) model.resize(size_t(at), 0); // DOS fills the gap
            // Growth has two stages because replace needs a start inside the string. With 50000
            // bytes, position 50050 and a 100-byte piece, the model first grows to 50050, then to
            // 50150, and the piece then fills the last 100 bytes.
            if (size_t(at) + piece.size() > model.size()) model.resize(size_t(at) + piece.size());
            model.replace(size_t(at), piece.size(), piece);
            at += long(piece.size());
        } else if (op == 4) {
            const int c = rt_fgetc(f);
            if (size_t(at) < model.size()) {
                // The cast matters for bytes from 0x80 up: rt_fgetc returns them as 128 to 255,
                // which keeps a 0xFF byte distinct from EOF.
                ASSERT_EQ(c, static_cast<unsigned char>(model[size_t(at)]));
                ++at;
            } else {
                ASSERT_EQ(c, EOF);
                rt_clearerr(f);
            }
        } else {
            ASSERT_EQ(rt_ftell(f), at) << "step " << step;
        }
    }
    EXPECT_EQ(rt_fclose(f), 0);
    std::string written = fake_file("DATA.BIN");
    EXPECT_EQ(written.size(), model.size());
    // EXPECT_TRUE keeps a mismatch from printing both long binary strings.
    EXPECT_TRUE(written == model);
}

TEST_F(DosRuntimeStdio, SeeksInsideWhatWasReadAheadCallNothing) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += char('A' + i % 26);
    put_file("MOD.S3M", text);
    RtFile* f = rt_fopen("MOD.S3M", "rb");
    ASSERT_NE(f, nullptr);
    char b[4];
    ASSERT_EQ(rt_fread(b, 1, 4, f), 4u);
    // Counted after the first small read. The counts can stay unchanged through a seek to byte
    // 2999 only if that 4-byte read brought in all 3000 bytes.
    const int seeks = fake_dos.seeks, reads = fake_dos.reads;
    for (long to : {100L, 2999L, 0L, 1500L}) {
        ASSERT_EQ(rt_fseek(f, to, SEEK_SET), 0);
        EXPECT_EQ(rt_fgetc(f), text[size_t(to)]);
        EXPECT_EQ(rt_ftell(f), to + 1);
    }
    EXPECT_EQ(fake_dos.seeks, seeks);
    EXPECT_EQ(fake_dos.reads, reads);
    ASSERT_EQ(rt_fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(rt_ftell(f), 3000);
    EXPECT_EQ(rt_fgetc(f), EOF);
    EXPECT_TRUE(rt_feof(f));
    // A successful seek clears the end-of-file flag that the fgetc at the end has just set.
    ASSERT_EQ(rt_fseek(f, -1, SEEK_END), 0);
    EXPECT_FALSE(rt_feof(f));
    EXPECT_EQ(rt_fgetc(f), text.back());
    // From the end of 3000 bytes, -3001 lands on -1, before the start, and is refused.
    EXPECT_EQ(rt_fseek(f, -3001, SEEK_END), -1);
    EXPECT_EQ(err(), EINVAL);
    EXPECT_EQ(rt_fseek(f, 0, 7), -1);
    EXPECT_EQ(err(), EINVAL);
    EXPECT_EQ(rt_fclose(f), 0);
}

TEST_F(DosRuntimeStdio, AFullDiskIsAnErrorOnTheStreamNotASuccess) {
    fake_dos.disk_free = 10000;
    RtFile* f = rt_fopen("FULL.AVI", "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<char> chunk(3000, 'z');
    size_t whole = 0;
    for (int i = 0; i < 3; ++i) whole += rt_fwrite(chunk.data(), 1, chunk.size(), f);
    EXPECT_EQ(whole, 9000u); // all in the buffer or on the disk so far
    // The fourth chunk makes 12000 bytes for 10000 of room. Its full count comes back because the
    // excess is still in the buffer, so only the flush below can discover the full disk.
    EXPECT_EQ(rt_fwrite(chunk.data(), 1, chunk.size(), f), 3000u); // buffered: not yet known
    rt_set_errno(0);
    EXPECT_EQ(rt_fflush(f), EOF);
    EXPECT_EQ(err(), ENOSPC);
    EXPECT_EQ(rt_ferror(f), 1);
    EXPECT_EQ(rt_fclose(f), EOF); // the loss is told again at the close
    EXPECT_EQ(fake_file("FULL.AVI").size(), 10000u);
    // A write that goes straight out reports the short count at once.
    fake_dos.disk_free = 100;
    RtFile* g = rt_fopen("FULL2.AVI", "wb");
    const std::vector<char> large(RT_BUFSIZ * 2, 'y');
    // The expected count is 0, not the 100 bytes of room that were left.
    EXPECT_EQ(rt_fwrite(large.data(), 1, large.size(), g), 0u);
    EXPECT_EQ(err(), ENOSPC);
    EXPECT_EQ(rt_fclose(g), EOF);
    // A stream that only ever read closes cleanly.
    put_file("R.BIN", "r");
    RtFile* r = rt_fopen("R.BIN", "rb");
    EXPECT_EQ(rt_fgetc(r), 'r');
    // Meeting the end of the file is not an error, so the close below still returns 0.
    EXPECT_EQ(rt_fgetc(r), EOF);
    EXPECT_EQ(rt_fclose(r), 0);
}

TEST_F(DosRuntimeStdio, ReadingAWriteOnlyStreamOrAClosedOneFails) {
    RtFile* f = rt_fopen("W.BIN", "wb");
    char b[4];
    EXPECT_EQ(rt_fread(b, 1, 4, f), 0u);
    EXPECT_EQ(err(), EBADF);
    EXPECT_EQ(rt_ferror(f), 1);
    rt_clearerr(f);
    EXPECT_EQ(rt_ferror(f), 0);
    EXPECT_EQ(rt_fgetc(f), EOF);
    EXPECT_EQ(rt_fclose(f), EOF);
    // The old pointer is used again after the close, which ISO C leaves undefined but this runtime
    // must recognise. No open may come between, since a closed stream's slot can be handed out
    // again.
    EXPECT_EQ(rt_fclose(f), EOF); // already closed
    EXPECT_EQ(err(), EBADF);
    EXPECT_EQ(rt_fwrite("x", 1, 1, f), 0u);
    EXPECT_EQ(rt_fclose(nullptr), EOF);
}

TEST_F(DosRuntimeStdio, TextStreamsWriteDosLinesAndReadThemBack) {
    RtFile* f = rt_fopen("NOTE.TXT", "w");
    ASSERT_NE(f, nullptr);
    // The result counts characters as the caller gave them: 4 for "one\n" and 6 for "two 2\n". The
    // file holds 12 bytes, since each line end gains a carriage return.
    EXPECT_EQ(rt_fprintf(f, "one\ntwo %d\n", 2), 10);
    EXPECT_EQ(rt_fclose(f), 0);
    EXPECT_EQ(fake_file("NOTE.TXT"), "one\r\ntwo 2\r\n");
    RtFile* r = rt_fopen("NOTE.TXT", "r");
    char line[32];
    ASSERT_NE(rt_fgets(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(rt_fgets(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "two 2\n");
    // With both lines consumed nothing is left to store, so the result is null rather than an
    // empty line.
    EXPECT_EQ(rt_fgets(line, sizeof line, r), nullptr);
    EXPECT_EQ(rt_fclose(r), 0);
}

TEST_F(DosRuntimeStdio, TheConsoleGetsWholeLinesAndTheErrorStreamAtOnce) {
    EXPECT_EQ(rt_fputs("Enregistrement DEMO.AVI : ", rt_stdout), 1);
    EXPECT_EQ(fake_dos.console[1], ""); // the line is not finished
    EXPECT_EQ(rt_printf("%s\n", "fini"), 5);
    EXPECT_EQ(fake_dos.console[1], "Enregistrement DEMO.AVI : fini\r\n");
    // The text has no newline, yet all nine characters must show at once, unlike the unfinished
    // line on standard output.
    EXPECT_EQ(rt_fprintf(rt_stderr, "\r%lu images", 5ul), 9);
    EXPECT_EQ(fake_dos.console[2], "\r5 images");
    EXPECT_EQ(rt_puts("x"), 1);
    EXPECT_EQ(rt_putchar('y'), 'y');
    EXPECT_EQ(fake_dos.console[1], "Enregistrement DEMO.AVI : fini\r\nx\r\n");
    rt_run_exit_functions(); // the program's end sends what waits
    EXPECT_EQ(fake_dos.console[1], "Enregistrement DEMO.AVI : fini\r\nx\r\ny");
}

TEST_F(DosRuntimeStdio, StandardOutputToAFileIsBufferedUntilTheEnd) {
    // Must be set before rt_stdio_init runs again. Standard output then holds text past its
    // newlines, where the console received each finished line.
    fake_dos.console_is_device = false;
    rt_stdio_init();
    EXPECT_EQ(rt_printf("a\nb\n"), 4);
    EXPECT_EQ(fake_dos.console[1], "");
    EXPECT_EQ(rt_ftell(rt_stdout), 6); // as DOS will hold it: "\r\n" twice
    EXPECT_EQ(rt_fflush(rt_stdout), 0);
    EXPECT_EQ(fake_dos.console[1], "a\r\nb\r\n");
}

TEST_F(DosRuntimeStdio, TheProgramsEndClosesItsFilesWithEverythingWritten) {
    RtFile* f = rt_fopen("LEFT.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rt_fwrite("unfinished", 1, 10, f), 10u);
    EXPECT_EQ(fake_file("LEFT.BIN"), "");
    rt_run_exit_functions();
    EXPECT_EQ(fake_file("LEFT.BIN"), "unfinished");
    // DOS starts a program with handles 0 to 4 already open, so the first file opened gets 5.
    EXPECT_EQ(fake_dos.handles.count(5), 0u); // its handle closed
}

TEST_F(DosRuntimeStdio, NoMoreStreamsThanSlotsAndEachClosedOneComesBack) {
    std::vector<RtFile*> open;
    put_file("A.BIN", "a");
    while (RtFile* f = rt_fopen("A.BIN", "rb")) open.push_back(f);
    EXPECT_EQ(err(), EMFILE);
    // The three standard streams take up slots of their own.
    EXPECT_EQ(open.size(), size_t(RT_FOPEN_MAX - 3));
    EXPECT_EQ(rt_fclose(open.back()), 0);
    EXPECT_NE(rt_fopen("A.BIN", "rb"), nullptr);
}

TEST_F(DosRuntimeStdio, UngetcPutsOneByteBackAndFtellCountsIt) {
    put_file("U.BIN", "xyz");
    RtFile* f = rt_fopen("U.BIN", "rb");
    EXPECT_EQ(rt_fgetc(f), 'x');
    // The byte put back need not be the one that was read: 'Q' takes the place of 'x', the
    // position drops from 1 to 0, and reading then goes on with 'y'.
    EXPECT_EQ(rt_ungetc('Q', f), 'Q');
    EXPECT_EQ(rt_ftell(f), 0);
    EXPECT_EQ(rt_fgetc(f), 'Q');
    EXPECT_EQ(rt_fgetc(f), 'y');
    EXPECT_EQ(rt_ungetc(EOF, f), EOF);
    EXPECT_EQ(rt_fclose(f), 0);
}

TEST_F(DosRuntimeStdio, RemoveAndRenameReportDosErrorsAsErrno) {
    put_file("A.PAR", "1");
    put_file("B.AVI", "2");
    // Unlike POSIX, DOS does not replace an existing target, so a caller has to remove the old
    // file before the rename can succeed.
    EXPECT_EQ(rt_rename("A.PAR", "B.AVI"), -1);
    EXPECT_EQ(err(), EACCES);
    EXPECT_EQ(rt_remove("B.AVI"), 0);
    EXPECT_EQ(rt_rename("A.PAR", "B.AVI"), 0);
    EXPECT_EQ(fake_file("B.AVI"), "1");
    EXPECT_EQ(rt_remove("A.PAR"), -1);
    EXPECT_EQ(err(), ENOENT);
    EXPECT_STREQ(rt_strerror(ENOENT), "No such file or directory");
}

TEST_F(DosRuntimeStdio, SetvbufChoosesLinesNoneOrRefusesAnUnknownMode) {
    // Binary mode, so a newline stays one byte and the expected texts hold no carriage returns.
    RtFile* f = rt_fopen("L.TXT", "wb");
    ASSERT_EQ(rt_setvbuf(f, nullptr, _IOLBF, 0), 0);
    rt_fputs("ab", f);
    EXPECT_EQ(fake_file("L.TXT"), "");
    rt_fputs("c\nd", f); // a line's end sends the call's text
    EXPECT_EQ(fake_file("L.TXT"), "abc\nd");
    rt_fputs("e", f);
    EXPECT_EQ(fake_file("L.TXT"), "abc\nd");
    ASSERT_EQ(rt_setvbuf(f, nullptr, _IONBF, 0), 0); // sends "e" first
    EXPECT_EQ(fake_file("L.TXT"), "abc\nde");
    rt_fputc('f', f);
    EXPECT_EQ(fake_file("L.TXT"), "abc\ndef");
    // The refusal must leave the stream usable: the close below still succeeds.
    EXPECT_EQ(rt_setvbuf(f, nullptr, 9, 0), -1);
    EXPECT_EQ(err(), EINVAL);
    EXPECT_EQ(rt_fclose(f), 0);
}

} // namespace
