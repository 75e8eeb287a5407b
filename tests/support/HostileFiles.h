#pragma once
// Files that are not what the program expects where it expects a small text file (the
// settings file, the port map): one table for every reader of such files, each reader with
// its own test. A row makes the file at a path from the text a good file would hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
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

// The slave side of a pseudo-terminal that the test program holds open until it ends: a
// serial device that no other program opens. Empty when none can be had.
inline const std::string& HeldTerminal() {
    static const struct Terminal {
        Terminal() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
            char name[128] = {};
            if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
                ::ptsname_r(master, name, sizeof name) == 0) {
                slave = name;
            }
        }
        ~Terminal() {
            if (master >= 0) ::close(master);
        }
        int master;
        std::string slave;
    } terminal;
    return terminal.slave;
}

struct File {
    const char* name;
    // Makes the file at `path`; `text` is two lines a good file would hold.
    std::function<void(const std::string& path, const std::string& text)> make;
    bool read;            // the reader takes it as a file and sees the text's entries
    const char* refusal;  // for a file not read: part of the reason given
    // Refused without even being opened, since opening can already do something (a serial
    // line raises its control lines, a FIFO wakes its writer); and nothing but the test
    // opens it, so an OpenWatch sees the reader's opens alone (not so /dev/zero).
    bool unopened;
};

inline const File kFiles[] = {
    {"Regular",
     [](const std::string& path, const std::string& text) { WriteFileBytes(path, text); }, true, "",
     false},
    {"LinkToRegular",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path + ".real", text);
         ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
     },
     true, "", false},
    {"ExactlyTheCap",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, PaddedTo(text, platform::kMaxReadFileSize));
     },
     true, "", false},
    {"BadLine",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, text + kBadLine + "\n");
     },
     true, "", false},
    {"Fifo",
     [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     false, "roura (FIFO)", true},
    {"LinkToDevZero",
     [](const std::string& path, const std::string&) {
         ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
     },
     false, "zařízení", false},
    {"LinkToTerminal",
     [](const std::string& path, const std::string&) {
         ASSERT_FALSE(HeldTerminal().empty()) << "no pseudo-terminal";
         ASSERT_EQ(::symlink(HeldTerminal().c_str(), path.c_str()), 0);
     },
     false, "zařízení", true},
    {"Folder",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
     false, "složka", true},
    {"OverTheCap",
     [](const std::string& path, const std::string& text) {
         WriteFileBytes(path, PaddedTo(text, platform::kMaxReadFileSize + 1));
     },
     false, "větší než 1 MiB", false},
};

// Counts the opens of the file at `path` (the target of a link) from now on. The kernel
// queues the event of an open before the open returns, so the count is exact as soon as the
// reader has returned, without waiting.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Valid() const { return fd_ >= 0 && watch_ >= 0; }
    // The opens since the last call.
    int Opens() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return opens;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int fd_;
    int watch_ = -1;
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
