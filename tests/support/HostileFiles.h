#pragma once
// Files that are not what the program expects where it expects a small text file (the
// settings file, the port map): one table for every reader of such files, each reader with
// its own test. A row makes the file at a path from the text a good file would hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/RegularFile.h"
#include "tests/support/FileBytes.h"

namespace hostile {

// A line no reader takes for an entry: a colon where '=' belongs.
constexpr const char* kBadLine = "USB: /dev/ttyUSB0";
constexpr int kBadLineNumber = 3;  // after the good text's two lines

// The text padded with comment lines to exactly `size` bytes.
inline std::string PaddedTo(std::string text, std::size_t size) {
    while (text.size() < size) {
        const std::size_t room = size - text.size();
        const std::size_t line = room < 80 ? room : 80;
        if (line == 1) {
            text += '\n';
        } else {
            text += "#" + std::string(line - 2, 'x') + "\n";
        }
    }
    return text;
}

struct File {
    const char* name;
    // Makes the file at `path`; `text` is two lines a good file would hold.
    std::function<void(const std::string& path, const std::string& text)> make;
    bool read;            // the reader takes it as a file and sees the text's entries
    const char* refusal;  // for a file not read: part of the reason given
};

inline const File kFiles[] = {
    {"Regular",
     [](const std::string& path, const std::string& text) { WriteFileBytes(path, text); }, true,
     ""},
    {"LinkToRegular",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path + ".real", text);
         ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
     },
     true, ""},
    {"ExactlyTheCap",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, PaddedTo(text, platform::kMaxReadFileSize));
     },
     true, ""},
    {"BadLine",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, text + kBadLine + "\n");
     },
     true, ""},
    {"Fifo",
     [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     false, "roura (FIFO)"},
    {"LinkToDevZero",
     [](const std::string& path, const std::string&) {
         ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
     },
     false, "zařízení"},
    {"Folder",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
     false, "složka"},
    {"OverTheCap",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, PaddedTo(text, platform::kMaxReadFileSize + 1));
     },
     false, "větší než 1 MiB"},
};

// What the file at `path` is, without opening it (a FIFO would block): its type, the target
// of a symbolic link, and for a regular file its bytes. Equal before and after: untouched.
inline std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) {
        char target[512] = {};
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link to " + std::string(target, size > 0 ? static_cast<std::size_t>(size) : 0);
    }
    if (S_ISREG(st.st_mode)) return "file " + ReadFileBytes(path);
    return "type " + std::to_string(st.st_mode & S_IFMT);
}

// The row's name, also in CTest's name of the test, which shows the printed parameter.
inline void PrintTo(const File& file, std::ostream* os) {
    *os << file.name;
}

// Generous: a hang or a read of gigabytes fails it, a slow machine does not.
constexpr auto kBound = std::chrono::seconds(10);

// Runs `action` and returns how long it took in milliseconds; fails the test when it has not
// ended within kBound (it is then left running, stuck, until the test program ends).
inline double Timed(const std::function<void()>& action) {
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([state, action] {
        action();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->ended.wait_for(lock, kBound, [&] { return state->done; })) {
        worker.detach();
        ADD_FAILURE() << "still running after " << kBound.count() << " s";
        return -1;
    }
    lock.unlock();
    worker.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One line per row for the test's log: what the file was, what happened, how long it took.
inline void Report(const char* reader, const File& file, const std::string& outcome, double ms) {
    std::printf("[ hostile  ] %-12s %-14s %7.1f ms  %s\n", reader, file.name, ms, outcome.c_str());
}

}  // namespace hostile
