// core_options_test.cpp -- the command line, the time parser and the report lines.
#include "app/options.h"
#include "core/scene.h"
#include "scenes/scene11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The parsed options, with the output file name copied out of the arguments it points into.
struct Parsed {
    Options o;
    std::string file;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "MODE13.EXE");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    p.o.rec_file = "garbage"; // the parser starts from the defaults whatever it is given
    options_parse(int(args.size()), argv.data(), &p.o);
    p.file = p.o.rec_file;
    return p;
}

struct OptionCase {
    std::vector<std::string> args;
    int recording;
    std::string file;
    unsigned flags;
    uint32_t time_limit;
    uint32_t fade;
    int idle;
};

TEST(Options, TableOfCommandLines) {
    const OptionCase cases[] = {
        {{}, 0, "DEMO.AVI", 0, 0, 3, 1},
        {{"/REC"}, 1, "DEMO.AVI", 0, 0, 3, 1},
        {{"/rec"}, 1, "DEMO.AVI", 0, 0, 3, 1},
        {{"/Rec", "show.avi"}, 1, "show.avi", 0, 0, 3, 1},
        {{"/REC", "/FAST"}, 1, "DEMO.AVI", 1, 0, 3, 1},
        {{"/REC", "out.avi", "/fast"}, 1, "out.avi", 1, 0, 3, 1},
        {{"/REC", "/TIME", "1:00"}, 1, "DEMO.AVI", 0, 60, 3, 1},
        {{"/REC", "/TIME", "90", "/FADE", "5"}, 1, "DEMO.AVI", 0, 90, 5, 1},
        // The argument after /TIME is consumed whatever it is: /FAST is lost.
        {{"/REC", "/TIME", "/FAST"}, 1, "DEMO.AVI", 0, 0, 3, 1},
        {{"/FADE", "/NOIDLE"}, 0, "DEMO.AVI", 0, 0, 0, 1},
        // A trailing /TIME or /FADE has nothing to consume and is ignored.
        {{"/REC", "/TIME"}, 1, "DEMO.AVI", 0, 0, 3, 1},
        {{"/FADE"}, 0, "DEMO.AVI", 0, 0, 3, 1},
        // /TIME without /REC is parsed but has no effect on a live run.
        {{"/time", "90"}, 0, "DEMO.AVI", 0, 90, 3, 1},
        {{"/noidle"}, 0, "DEMO.AVI", 0, 0, 3, 0},
        // Later occurrences override earlier ones.
        {{"/TIME", "10", "/TIME", "20", "/REC", "a.avi", "/REC", "b.avi"}, 1, "b.avi", 0, 20, 3, 1},
        // Unknown arguments are ignored, including near-misses.
        {{"/RECORD", "-rec", "REC", "/FASTER", "/"}, 0, "DEMO.AVI", 0, 0, 3, 1},
        {{"/REC", "/UNKNOWN"}, 1, "DEMO.AVI", 0, 0, 3, 1},
        // After /REC, a '/' with a further '/' is an absolute path, not an option.
        {{"/REC", "/srv/videos/show.avi", "/FAST"}, 1, "/srv/videos/show.avi", 1, 0, 3, 1},
        {{"/rec", "/tmp/x", "/TIME", "5"}, 1, "/tmp/x", 0, 5, 3, 1},
        {{"/REC", "//"}, 1, "//", 0, 0, 3, 1},
        // One '/' only: an option, known or not, as on DOS.
        {{"/REC", "/show.avi", "/FAST"}, 1, "DEMO.AVI", 1, 0, 3, 1},
        {{"/REC", "/", "/FAST"}, 1, "DEMO.AVI", 1, 0, 3, 1},
        // Anywhere else such a path is an argument no option takes: ignored.
        {{"/srv/videos/show.avi", "/REC"}, 1, "DEMO.AVI", 0, 0, 3, 1},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        const Parsed p = parse(c.args);
        const Options& o = p.o;
        EXPECT_EQ(o.recording, c.recording) << label;
        EXPECT_EQ(p.file, c.file) << label;
        EXPECT_EQ(o.rec_flags, c.flags) << label;
        EXPECT_EQ(o.time_limit, c.time_limit) << label;
        EXPECT_EQ(o.fade, c.fade) << label;
        EXPECT_EQ(o.idle, c.idle) << label;
        EXPECT_EQ(o.help, 0) << label;
    }
}

TEST(Options, SceneChoosesTheFirstSceneAndLeavesTheOthersAlone) {
    struct SceneCase {
        std::vector<std::string> args;
        int start_scene;
    };
    const SceneCase cases[] = {
        {{}, 1},
        {{"/SCENE", "10"}, 10},
        {{"/scene", "1"}, 1},
        {{"/Scene", "11"}, 11},
        {{"/SCENE", "07"}, 7},
        // Outside 1..11, or not a plain number: the run starts at scene 1.
        {{"/SCENE", "0"}, 1},
        {{"/SCENE", "12"}, 1},
        {{"/SCENE", "99999999999999999999"}, 1},
        {{"/SCENE", "-3"}, 1},
        {{"/SCENE", "1:30"}, 1},
        {{"/SCENE", "5x"}, 1},
        {{"/SCENE", ""}, 1},
        {{"/SCENE"}, 1},
        // Later occurrences override earlier ones; an invalid one keeps the earlier choice.
        {{"/SCENE", "4", "/SCENE", "6"}, 6},
        {{"/SCENE", "4", "/SCENE", "0"}, 4},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(parse(c.args).o.start_scene, c.start_scene) << label;
    }
    // The number is consumed: /FAST after /SCENE is an argument of its own only when /SCENE
    // has its number.
    const Parsed a = parse({"/REC", "x.avi", "/SCENE", "9", "/FAST", "/TIME", "30"});
    EXPECT_EQ(a.o.start_scene, 9);
    EXPECT_EQ(a.o.recording, 1);
    EXPECT_EQ(a.file, "x.avi");
    EXPECT_EQ(a.o.rec_flags, 1u);
    EXPECT_EQ(a.o.time_limit, 30u);
    const Parsed b = parse({"/SCENE", "/FAST"});
    EXPECT_EQ(b.o.start_scene, 1);
    EXPECT_EQ(b.o.rec_flags, 0u);
}

// Malformed values: the parse is as before, and the result (2) and a one-line message name the
// first such option and the form it takes; well-formed command lines give 0 and no message.
TEST(Options, MalformedValuesAreNamedWithTheirForm) {
    const struct {
        std::vector<std::string> args;
        const char* error; // "" = well-formed
    } cases[] = {
        {{"/REC", "x.avi", "/TIME", "1:30", "/FADE", "0", "/SCENE", "07"}, ""},
        {{"/TIME", "1:"}, ""},
        {{"/TIME", ":30"}, ""},
        {{"/TIME", "4294967295"}, ""},
        {{"/TIME", "71582788:15"}, ""}, // 4294967295 s
        {{"/REC", "/srv/x.avi", "/FAST"}, ""},
        {{"/TIME", "abc"}, "/TIME abc: expected seconds or minutes:seconds"},
        {{"/TIME", "1.5"}, "/TIME 1.5: expected"},
        {{"/TIME", "-1"}, "/TIME -1: expected"},
        {{"/TIME", ""}, "/TIME : expected"},
        {{"/TIME", ":"}, "/TIME :: expected"},
        {{"/TIME", "4294967296"}, "/TIME 4294967296: expected"},
        {{"/TIME", "71582788:16"}, "/TIME 71582788:16: expected"},
        {{"/time", "/FAST"}, "/TIME /FAST: expected"},
        {{"/REC", "/TIME"}, "/TIME without a value: expected"},
        {{"/FADE", "3s"}, "/FADE 3s: expected"},
        {{"/SCENE", "0"}, "/SCENE 0: expected a scene number from 1 to 11"},
        {{"/SCENE", "12"}, "/SCENE 12: expected"},
        {{"/SCENE", "x"}, "/SCENE x: expected"},
        {{"/SCENE"}, "/SCENE without a value: expected"},
        // The first malformed option is the one named.
        {{"/SCENE", "99", "/TIME", "x"}, "/SCENE 99: expected"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "MODE13.EXE");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Options o;
        const int rc = options_parse(int(args.size()), argv.data(), &o);
        const std::string error = o.error;
        if (!*c.error) {
            EXPECT_EQ(rc, 0) << label;
            EXPECT_EQ(error, "") << label;
            continue;
        }
        EXPECT_EQ(rc, 2) << label;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << label << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << label;
    }
}

TEST(Options, HelpAndVersionAreAskedForByTheirSwitches) {
    const struct {
        std::vector<std::string> args;
        int help, version;
    } cases[] = {
        {{"/?"}, 1, 0},
        {{"-h"}, 1, 0},
        {{"-H"}, 1, 0},
        {{"--HELP"}, 1, 0},
        {{"/REC", "/?"}, 1, 0},
        {{"/TIME", "/?"}, 0, 0}, // consumed as a time
        {{"/TIME", "-h"}, 0, 0},
        {{"--version"}, 0, 1},
        {{"/FAST", "--Version"}, 0, 1},
        {{"/REC", "--version"}, 0, 0},                          // the name of the recording
        {{"-v", "-version", "--versions", "-help", "h"}, 0, 0}, // near-misses stay ignored
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        const Options o = parse(c.args).o;
        EXPECT_EQ(o.help, c.help) << label;
        EXPECT_EQ(o.version, c.version) << label;
    }
    // The usage text names every option and every environment variable the show reads.
    for (const char* word : {"/REC", "/FAST", "/TIME", "/FADE", "/NOIDLE", "/SCENE", "--version",
                             "BLASTER", "MODE13_HEADLESS", "MODE13_CARD", "MODE13_CLOCK",
                             "MODE13_MEDIA", "MODE13_REFRESH", "MODE13_STATS"})
        EXPECT_NE(std::string(options_usage).find(word), std::string::npos) << word;
}

// The scenes' range follows the scene table wherever it is given: the parser, its refusal, the
// usage text and the manual page.
TEST(Options, TheScenesRangeIsTheScenesOfTheTable) {
    const std::string last = std::to_string(SCENE_COUNT);
    EXPECT_EQ(parse({"/SCENE", last}).o.start_scene, SCENE_COUNT);
    EXPECT_EQ(parse({"/SCENE", "1"}).o.start_scene, 1);
    for (const std::string& bad : {std::to_string(SCENE_COUNT + 1), std::string("0")}) {
        const Options o = parse({"/SCENE", bad}).o;
        EXPECT_EQ(o.start_scene, 1) << bad;
        EXPECT_NE(std::string(o.error).find("from 1 to " + last), std::string::npos) << o.error;
    }
    const std::string usage = options_usage;
    EXPECT_NE(usage.find("(1.." + last + ")"), std::string::npos) << usage;
    EXPECT_NE(usage.find("after scene " + last + "\n"), std::string::npos) << usage;
    std::ifstream page(std::string(MODE13_SOURCE_DIR) + "/dist/mode13.6");
    ASSERT_TRUE(page.good());
    std::stringstream text;
    text << page.rdbuf();
    EXPECT_NE(text.str().find("(1 to " + last + ")"), std::string::npos);
    EXPECT_NE(text.str().find("after scene " + last + "."), std::string::npos);
}

TEST(Options, TheFirstArgumentNoOptionTakesIsNamed) {
    const struct {
        std::vector<std::string> args;
        int unknown;
    } cases[] = {
        {{}, 0},
        {{"/REC", "x.avi", "/FAST", "/TIME", "5", "/SCENE", "3", "/NOIDLE", "--version"}, 0},
        {{"/BOGUS"}, 1},
        {{"/REC", "/FAST", "/SCE", "3", "/X"}, 3}, // the first of them
        {{"/TIME", "/BOGUS", "/SCENE", "x"}, 0},   // values, even malformed, are taken
        {{"/REC", "/UNKNOWN"}, 2},                 // one '/': an option, not the file's name
        {{"/srv/videos/show.avi", "/REC"}, 1},     // a path where no option takes it
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(parse(c.args).o.unknown, c.unknown) << label;
    }
}

TEST(Options, TheUsageListsTheWindowsKeys) {
    for (const char* word : {"Esc ", "Space, Pause ", "M  ", "F12 ", "F11, Alt+Enter"})
        EXPECT_NE(std::string(options_usage).find(word), std::string::npos) << word;
}

TEST(Options, BuildStampFromTheCompilersDateAndTime) {
    const struct {
        const char* date;
        const char* time;
        const char* stamp;
    } cases[] = {
        {"Nov 15 2026", "22:59:08", "15/11/2026 - 22:59"},
        {"Jan  1 2000", "00:00:59", "01/01/2000 - 00:00"},
        {"Dec 31 1999", "23:59:59", "31/12/1999 - 23:59"},
        {"Sep  9 2031", "09:05:00", "09/09/2031 - 09:05"},
        {"Xyz  7 2026", "12:34:56", "07/13/2026 - 12:34"}, // unknown month
    };
    for (const auto& c : cases) {
        char out[19];
        std::memset(out, 'x', sizeof out);
        scene11_build_stamp(out, c.date, c.time);
        EXPECT_STREQ(out, c.stamp) << c.date << ' ' << c.time;
    }
    char line[96];
    options_version_line(line, sizeof line);
    // "mode13 1.2.3 (build 15/11/2026 - 22:59)\n", with a real version and month.
    EXPECT_TRUE(std::regex_match(
        std::string(line),
        std::regex("mode13 [0-9]+\\.[0-9]+\\.[0-9]+ \\(build [0-3][0-9]/(0[1-9]|1[0-2])/"
                   "[0-9]{4} - [0-2][0-9]:[0-5][0-9]\\)\n")))
        << line;
}

TEST(Options, NullArgumentIsSkipped) {
    char prog[] = "MODE13.EXE", rec[] = "/REC";
    char* argv[] = {prog, nullptr, rec, nullptr};
    Options o;
    options_parse(3, argv, &o);
    EXPECT_EQ(o.recording, 1);
}

TEST(TimeParser, TableOfTexts) {
    const struct {
        const char* text;
        uint32_t seconds;
    } cases[] = {
        {"90", 90},        {"1:30", 90}, {"1:75", 135},   {"1:", 60},
        {":30", 30},       {"", 0},      {"0", 0},        {"12s", 0},
        {"1:30:00", 0},    {"1.5", 0},   {" 5", 0},       {"-5", 0},
        {"/FAST", 0},      {"007", 7},   {"10:005", 605}, {"4294967295", 4294967295u},
        {"4294967296", 0}, // unsigned 32-bit arithmetic wraps
    };
    for (const auto& c : cases) EXPECT_EQ(time_parse(c.text), c.seconds) << '"' << c.text << '"';
    EXPECT_EQ(time_parse(nullptr), 0u);
}

TEST(TimeParser, SecondsBecomeTicksWithoutWrapping) {
    EXPECT_EQ(seconds_to_ticks(60), 4200u);
    EXPECT_EQ(seconds_to_ticks(3), 210u);
    EXPECT_EQ(seconds_to_ticks(0), 0u);
    EXPECT_EQ(seconds_to_ticks(61356675), 61356675u * 70u);
    EXPECT_EQ(seconds_to_ticks(61356676), UINT32_MAX);
}

TEST(Report, LinesAndStatusTexts) {
    char buf[128];
    report_frames_line(buf, sizeof buf, 1000);
    EXPECT_STREQ(buf, "1000 images, 14,28 s\n");
    report_frames_line(buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "0 images, 0,00 s\n");
    report_frames_line(buf, sizeof buf, 71);
    EXPECT_STREQ(buf, "71 images, 1,01 s\n");
    report_frames_line(buf, sizeof buf, 69);
    EXPECT_STREQ(buf, "69 images, 0,98 s\n");
    report_frames_line(buf, sizeof buf, 4294967295u);
    EXPECT_STREQ(buf, "4294967295 images, 61356675,64 s\n");

    const char* texts[] = {"termine", "impossible de creer le fichier", "memoire insuffisante",
                           "erreur d'ecriture (disque plein ?)",
                           "limite de 2 Go atteinte, fichier ferme"};
    for (int s = 0; s < 5; s++) {
        report_status_line(buf, sizeof buf, "DEMO.AVI", s);
        EXPECT_EQ(std::string(buf), std::string("Enregistrement DEMO.AVI : ") + texts[s] + "\n");
    }
    for (int s : {-1, 5, 99}) EXPECT_STREQ(report_status_text(s), texts[3]) << s;
}

// What a script reads: both lines whole, status text and newline included, however long the file
// name is (up to the longest path the host takes).
TEST(Report, PrintsBothLinesWholeForAnyFileNameLength) {
    struct Case {
        size_t name_length;
        int status;
        uint32_t frames;
        const char* status_text;
        const char* frames_line;
    };
    const Case cases[] = {
        {8, 0, 1000, "termine", "1000 images, 14,28 s\n"},
        {154, 0, 70, "termine", "70 images, 1,00 s\n"},
        {154, 3, 70, "erreur d'ecriture (disque plein ?)", "70 images, 1,00 s\n"},
        {4000, 4, 4294967295u, "limite de 2 Go atteinte, fichier ferme",
         "4294967295 images, 61356675,64 s\n"},
        {4095, 1, 0, "impossible de creer le fichier", "0 images, 0,00 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_length);
        std::string name(c.name_length, 'a');
        name.back() = 'I'; // the last character must come out too
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        report_print(out, name.c_str(), c.status, c.frames);
        std::fclose(out);
        const std::string want =
            "Enregistrement " + name + " : " + c.status_text + "\n" + c.frames_line;
        EXPECT_EQ(std::string(text, size), want);
        std::free(text);
    }
}

} // namespace
