/*
 * Builds a tar archive in a string and compresses it in memory, and reads such an archive back.
 * Calls to Add append header, bytes and padding to tar_, so files stand in the order they were
 * added. Finish compresses a copy with the end mark, so it can be called again after further Adds.
 * For reading, the output of Gunzip goes to TarNames, which steps from header to header by the
 * size fields.
 */
#include "doctor/TarGz.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace doctor {

namespace {

constexpr std::size_t kBlock = 512;

void Octal(char* field, std::size_t width, unsigned long long value) {
    // width - 1 digits and the NUL ustar expects.
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

}  // namespace

void TarGz::Add(const std::string& name, const std::string& bytes) {
    char header[kBlock] = {};
    const std::string path = folder_ + "/" + name;
    // Stops at 99 bytes so the 100-byte name field keeps a NUL; a longer path is cut.
    std::memcpy(header, path.data(), std::min<std::size_t>(path.size(), 99));
    Octal(header + 100, 8, 0644);
    Octal(header + 108, 8, 0);
    Octal(header + 116, 8, 0);
    Octal(header + 124, 12, bytes.size());
    Octal(header + 136, 12, static_cast<unsigned long long>(time_));
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memcpy(header + 265, "root", 4);
    std::memcpy(header + 297, "root", 4);
    // The checksum is taken with its own field as blanks.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    // Six digits always suffice: 512 bytes of 255 sum to 130560, octal 377000. The NUL lands on
    // byte 154 and the blank follows it.
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    tar_.append(header, kBlock);
    tar_ += bytes;
    // The outer modulo adds nothing when the size is already a multiple of 512; 1000 bytes get 24
    // of padding.
    tar_.append((kBlock - bytes.size() % kBlock) % kBlock, '\0');
    names_.push_back(name);
}

std::string TarGz::Finish() const {
    // Two empty blocks end the archive.
    const std::string tar = tar_ + std::string(2 * kBlock, '\0');
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return "";
    std::string out(deflateBound(&stream, static_cast<uLong>(tar.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tar.data()));
    stream.avail_in = static_cast<uInt>(tar.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call can finish the stream because deflateBound sized the output for the whole input.
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return done == Z_STREAM_END ? out : std::string();
}

bool Gunzip(const std::string& gz, std::string& out) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    stream.avail_in = static_cast<uInt>(gz.size());
    out.clear();
    char chunk[16384];
    int code = Z_OK;
    // Input that ends early makes inflate report Z_BUF_ERROR, which ends the loop and gives false;
    // out then holds what was unpacked so far.
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        code = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    return code == Z_STREAM_END;
}

bool TarNames(const std::string& tar, std::vector<std::string>& names,
              std::vector<std::string>* contents) {
    names.clear();
    std::size_t at = 0;
    while (at + kBlock <= tar.size()) {
        const char* header = tar.data() + at;
        // Only an empty block ends the walk with true; running out of data gives false, with the
        // names found so far left in place.
        if (header[0] == '\0') return true;
        if (std::memcmp(header + 257, "ustar", 5) != 0) return false;
        const std::string name(header, strnlen(header, 100));
        // The copy gives strtoull a terminator even if the field has none.
        const unsigned long long size =
            std::strtoull(std::string(header + 124, 12).c_str(), nullptr, 8);
        at += kBlock;
        if (at + size > tar.size()) return false;
        names.push_back(name);
        if (contents != nullptr) contents->push_back(tar.substr(at, size));
        // Rounds up to whole blocks: 1000 bytes advance by 1024, matching the padding Add writes.
        at += (size + kBlock - 1) / kBlock * kBlock;
    }
    return false;
}

}  // namespace doctor
