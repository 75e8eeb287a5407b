/*
 * Writes timed text lines to a file or to standard output, and renders request and reply frames as
 * the text of such lines. Open chooses the stream; until it has succeeded with a path that is not
 * empty, Line does nothing. Times count from the construction of the object on a steady clock, so
 * a change of the system time does not disturb them.
 */
#include "sim/TrafficLog.h"

#include <cerrno>
#include <cstring>

namespace sim {

TrafficLog::~TrafficLog() {
    // Standard output is not marked as owned, so only a file opened here is closed.
    if (ownsFile_) std::fclose(out_);
}

bool TrafficLog::Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    if (path == "-") {
        out_ = stdout;
        return true;
    }
    out_ = std::fopen(path.c_str(), "a");
    if (out_ == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

void TrafficLog::Line(const std::string& origin, const std::string& text) {
    if (out_ == nullptr) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(out_, "%.3f %s %s\n", seconds, origin.c_str(), text.c_str());
    std::fflush(out_);  // so a log being watched, or a crash, loses nothing
}

std::string TrafficLog::BytesText(const uint8_t* data, size_t size) {
    std::string text;
    // Holds a space, two digits and the terminating zero: bytes 5 and 255 give "05 ff".
    char hex[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", data[i]);
        text += hex;
    }
    return text;
}

std::string TrafficLog::RequestText(const drivers::RequestFrame& f) {
    return "request address=" + std::to_string(f.Address) +
           " command=" + std::to_string(f.Command) + " channel=" + std::to_string(f.Channel) +
           " b=" + BytesText(f.B.data(), f.B.size());
}

std::string TrafficLog::ReplyText(const drivers::ReplyFrame& f) {
    return "reply address=" + std::to_string(f.Address) + " status=" + std::to_string(f.Status) +
           " extra=" + std::to_string(f.Extra) + " data=" + BytesText(f.Data.data(), f.Data.size());
}

}  // namespace sim
