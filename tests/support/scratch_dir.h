// scratch_dir.h -- a fresh folder of the test's own, made the current folder for as long as the
// object lives (a recording run writes where it is started), then left and removed.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

struct ScratchDir {
    std::filesystem::path dir, back;
    // `tag` names the folder: mode13-<tag>-<pid> in the system's temporary folder.
    explicit ScratchDir(const std::string& tag) {
        back = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("mode13-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~ScratchDir() {
        std::filesystem::current_path(back);
        std::filesystem::remove_all(dir);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};
