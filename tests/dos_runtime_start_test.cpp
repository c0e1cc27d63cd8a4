// dos_runtime_start_test.cpp -- the DOS runtime's start and end: argv from command tails, the
// environment block, static constructors, exit functions, exit codes and the fatal paths.
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_stdio.h"

#include "dos_runtime/fake_sys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class DosRuntimeStart : public ::testing::Test {
protected:
    // The runtime's heap and streams are global state, and a test below swaps the heap for a tiny
    // one, so each test has to begin with a reset.
    void SetUp() override { fake_dos_reset(); }
};

// A PSP command tail: the length byte, the text, the carriage return DOS ends it with.
std::vector<unsigned char> tail(const std::string& text, int length = -1) {
    // The tail is always 128 bytes: the length at 0 and up to 127 bytes of text and carriage
    // return. A given length replaces the true one, to build tails whose length byte disagrees
    // with their text.
    std::vector<unsigned char> t(128, 0);
    t[0] = static_cast<unsigned char>(length < 0 ? text.size() : size_t(length));
    for (size_t i = 0; i < text.size() && i < 127; ++i)
        t[1 + i] = static_cast<unsigned char>(text[i]);
    // The carriage return goes in only while there is room. The longest case below has 126
    // characters, a space and 125 x's, which puts it in the very last byte, at index 127.
    if (text.size() < 127) t[1 + text.size()] = '\r';
    return t;
}

TEST_F(DosRuntimeStart, ArgvSplitsTheTailAtSpacesAndTabsAsDosGivesIt) {
    // args leaves out the program's path, so the expected argc is one more than its size. With
    // length 5, " /REC X.AVI" counts only as far as " /REC".
    struct Case {
        std::string text;
        int length; // -1: the text's own
        std::vector<std::string> args;
    } cases[] = {
        {"", -1, {}},
        {" /REC DEMO.AVI /FAST", -1, {"/REC", "DEMO.AVI", "/FAST"}},
        {"\t/time  1:30\t\t/fade 5 ", -1, {"/time", "1:30", "/fade", "5"}},
        {"   ", -1, {}},
        {" \"a b\"", -1, {"\"a", "b\""}},      // no quoting beyond DOS's own
        {" /REC X\r/FAST", -1, {"/REC", "X"}}, // the carriage return ends it
        {" /REC X.AVI", 5, {"/REC"}},          // the length byte ends it
        {" /NOIDLE", 200, {"/NOIDLE"}},        // a length past the tail is cut
        {" " + std::string(125, 'x'), -1, {std::string(125, 'x')}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> t = tail(c.text, c.length);
        char** argv = nullptr;
        const int argc = rt_args_build(t.data(), "C:\\MODE13\\MODE13.EXE", &argv);
        ASSERT_EQ(argc, int(c.args.size()) + 1) << c.text;
        EXPECT_STREQ(argv[0], "C:\\MODE13\\MODE13.EXE");
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(argv[i + 1], c.args[i]) << c.text;
        // C promises a null pointer after the last argument, and programs may walk argv by it.
        EXPECT_EQ(argv[argc], nullptr);
        rt_free(argv);
    }
    char** argv = nullptr;
    EXPECT_EQ(rt_args_build(nullptr, nullptr, &argv), 1); // no tail, no path
    EXPECT_STREQ(argv[0], "");
}

TEST_F(DosRuntimeStart, ArgvWithoutHeapGivesNoArguments) {
    alignas(16) static unsigned char tiny[64];
    rt_heap_init(tiny, sizeof tiny);
    const std::vector<unsigned char> t = tail(" /REC " + std::string(100, 'y'));
    // Starts as a non-null value so that the check below proves the function stored null itself
    // when its allocation failed. The 100-character argument alone is more than the 64-byte heap
    // can hold.
    char** argv = reinterpret_cast<char**>(1);
    EXPECT_EQ(rt_args_build(t.data(), "MODE13.EXE", &argv), 0);
    EXPECT_EQ(argv, nullptr);
}

TEST_F(DosRuntimeStart, GetenvFindsNamesInTheBlockWhateverTheirCase) {
    // Each entry ends with a zero and an empty entry ends the block; the literal's own terminator
    // supplies that last zero. BLASTERX is there to catch a lookup that compares only the
    // beginning of a name.
    static const char block[] = "COMSPEC=C:\\COMMAND.COM\0BLASTER=A220 I7 D1 H5 T6\0PATH=\0"
                                "BLASTERX=no\0";
    rt_env_init(block);
    EXPECT_STREQ(rt_getenv("BLASTER"), "A220 I7 D1 H5 T6");
    EXPECT_STREQ(rt_getenv("blaster"), "A220 I7 D1 H5 T6");
    EXPECT_STREQ(rt_getenv("PATH"), "");
    EXPECT_STREQ(rt_getenv("BLASTERX"), "no");
    EXPECT_EQ(rt_getenv("BLAST"), nullptr); // a name is matched whole
    EXPECT_EQ(rt_getenv(""), nullptr);
    EXPECT_EQ(rt_getenv("PATH=x"), nullptr);
    EXPECT_EQ(rt_getenv("ULTRASND"), nullptr);
    // A null block counts as an empty environment, and the names found before must be gone.
    rt_env_init(nullptr);
    EXPECT_EQ(rt_getenv("BLASTER"), nullptr);
}

// The callbacks below each append a mark here, so the string records which of them ran and in what
// order. Tests clear it before each run they look at.
std::string order;
void first() {
    order += "1";
}
void second() {
    order += "2";
}
void third(void* text) {
    order += static_cast<const char*>(text);
}
// Registers another function while the exit functions are already running.
void registers_more() {
    order += "R";
    rt_atexit(first);
}

TEST_F(DosRuntimeStart, ConstructorsRunInOrderAndExitFunctionsNewestFirst) {
    order.clear();
    // The null and the all-ones entries are not functions and must be skipped; calling either
    // would crash. The end pointer is one past the last entry, so "121" shows that the final one
    // was reached as well.
    RtInitFunction table[] = {first, nullptr, second,
                              reinterpret_cast<RtInitFunction>(~uintptr_t(0)), first};
    rt_run_init_array(table, table + 5);
    EXPECT_EQ(order, "121");
    order.clear();
    ASSERT_EQ(rt_atexit(first), 0);
    static char three[] = "3";
    ASSERT_EQ(rt_cxa_atexit(third, three, nullptr), 0);
    ASSERT_EQ(rt_atexit(registers_more), 0);
    ASSERT_EQ(rt_atexit(second), 0);
    // Registered as 1, 3, R, 2 and run from the newest: 2, then R, which adds a new 1. That one is
    // now the newest, so it runs before the older 3 and 1.
    rt_run_exit_functions();
    EXPECT_EQ(order, "2R131"); // one registered meanwhile runs too
    order.clear();
    rt_run_exit_functions();
    EXPECT_EQ(order, ""); // each ran once
}

TEST_F(DosRuntimeStart, TheExitTableRefusesWhenFull) {
    int registered = 0;
    while (rt_atexit(first) == 0) ++registered;
    EXPECT_GE(registered, 32); // what C asks for
    // Both ways of registering share one table, so it is full for this one too. The refused entry
    // must not be kept: third would append from a null pointer when run.
    EXPECT_EQ(rt_cxa_atexit(third, nullptr, nullptr), -1);
    order.clear();
    rt_run_exit_functions();
    EXPECT_EQ(order, std::string(size_t(registered), '1'));
    EXPECT_EQ(rt_atexit(first), 0); // room again
    // Empties the table again, so that nothing stays registered for a later test in the same
    // process.
    rt_run_exit_functions();
}

void says_goodbye() {
    rt_fputs("goodbye\n", rt_stdout);
}

TEST(DosRuntimeStartDeath, ExitRunsTheExitFunctionsFlushesAndEndsWithTheCode) {
    // EXPECT_EXIT runs the block in a child process, so its reset and exit do not touch this one.
    // The pattern is matched against the child's real standard error, which is why mirror_error is
    // set. The goodbye text follows the report, so the flush must come after the exit functions.
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_atexit(says_goodbye);
            rt_fputs("report", rt_stdout);
            rt_exit(3);
        },
        ::testing::ExitedWithCode(3), "\\[exit 3, stdout \"reportgoodbye\r\n\"\\]");
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_atexit(says_goodbye);
            rt_fputs("report", rt_stdout);
            rt_quick_exit(4);
        },
        ::testing::ExitedWithCode(4), "\\[exit 4, stdout \"\"\\]"); // _Exit sends nothing
    // The empty stdout shows that an abort skips the registered goodbye, while its own message
    // still reaches standard error.
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_atexit(says_goodbye);
            rt_abort();
        },
        ::testing::ExitedWithCode(1), "mode13: abnormal end\r\n\\[exit 1, stdout \"\"\\]");
}

// Stays 0 unless the constructor runs. show_main adds it to its result and prints it, so the exit
// code is 42 if construct ran first and 2 if it did not.
int constructed = 0;
void construct() {
    constructed = 40;
}
int show_main(int argc, char** argv) {
    rt_printf("%d %s %s %s %d\n", argc, argv[0], argv[1], rt_getenv("BLASTER"), constructed);
    return 2 + constructed;
}

TEST(DosRuntimeStartDeath, StartRunsConstructorsThenMainAndExitsWithItsResult) {
    alignas(16) static unsigned char heap[65536];
    static const char env[] = "BLASTER=A220 I5 D1\0\0";
    RtInitFunction init[] = {construct};
    const std::vector<unsigned char> t = tail(" /FAST");
    // The constructor table is given as a start and an end one past its single entry, as for
    // rt_run_init_array.
    const RtStartInfo info{heap, sizeof heap, t.data(), env, "A:\\MODE13.EXE", init, init + 1};
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_start(&info, show_main);
        },
        ::testing::ExitedWithCode(42),
        "\\[exit 42, stdout \"2 A:\\\\MODE13.EXE /FAST A220 I5 D1 40\r\n\"\\]");
    // Only 32 bytes of the buffer are offered, too few for even one block. The start must then end
    // with code 1 and the message, not with a result from show_main.
    const RtStartInfo no_heap{heap, 32, t.data(), env, "MODE13.EXE", init, init + 1};
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_start(&no_heap, show_main);
        },
        ::testing::ExitedWithCode(1), "mode13: out of memory");
}

} // namespace
