// process_folder.h -- the real program run as a process in a scratch folder of its own: the
// fixture that makes and removes the folder (and kills a run the test gave up on), the program's
// environment, and polling waits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class ProcessFolderTest : public ::testing::Test {
public:
    std::filesystem::path dir;
    pid_t pid = -1; // the running program, -1 when none

    // Waits for the program's exit: its wait status, or -1 when it did not end in time.
    int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(180));

protected:
    // `prefix` names the scratch folders ("mode13-process-"), one per test.
    explicit ProcessFolderTest(const char* prefix) : prefix_(prefix) {}
    void SetUp() override;
    void TearDown() override;

private:
    const char* prefix_;
};

// The program built beside the tests.
std::string program_path();

// The program's environment as NAME=value texts: this process's without any MODE13_, BLASTER or
// DISPLAY variable, then MODE13_HEADLESS=1 and MODE13_CARD=off, then `set`, less `unset`.
std::vector<std::string> program_environment(const std::map<std::string, std::string>& set,
                                             const std::vector<std::string>& unset = {});

// The whole file as text ("" when it cannot be read).
std::string read_text(const std::filesystem::path& path);

// Polls the condition every 5 ms; false when the timeout passed first (generous: the machine may
// be loaded).
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds timeout);
