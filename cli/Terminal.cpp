#include "cli/Terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace ctl {

namespace {

constexpr int kBarWidth = 30;
// The bar is redrawn at most this often, so a fast scan does not flood the terminal.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

ProgressBar::ProgressBar(bool enabled) : active_(enabled && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Show(std::size_t done, std::size_t total, const std::string& label) {
    if (!active_ || total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done < total && now - last_ < kRedrawInterval) return;
    last_ = now;
    const int filled = static_cast<int>(done * kBarWidth / total);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r[%s] %3zu%% %s\033[K", bar.c_str(), done * 100 / total, label.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

ProgressLines::ProgressLines(std::vector<std::string> lines)
    : active_(isatty(STDERR_FILENO) == 1 && !lines.empty()), lines_(std::move(lines)) {
    if (active_) Draw();
}

ProgressLines::~ProgressLines() {
    Clear();
}

void ProgressLines::Set(std::size_t line, const std::string& text) {
    if (!active_ || line >= lines_.size() || lines_[line] == text) return;
    lines_[line] = text;
    dirty_ = true;
    Tick();
}

void ProgressLines::Tick() {
    // At most a few redraws a second.
    const auto now = std::chrono::steady_clock::now();
    if (!dirty_ || (shown_ && now - last_ < kRedrawInterval)) return;
    last_ = now;
    Draw();
}

void ProgressLines::Draw() {
    std::string out;
    if (shown_) out += "\033[" + std::to_string(lines_.size()) + "F";  // back to the first line
    for (const std::string& line : lines_) out += "\r" + line + "\033[K\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
    dirty_ = false;
}

void ProgressLines::Clear() {
    if (!shown_) return;
    // Up to the first line and away with everything below it.
    std::fprintf(stderr, "\033[%zuF\033[J", lines_.size());
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace ctl
