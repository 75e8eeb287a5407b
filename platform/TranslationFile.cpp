/*
 * Loads a gettext .mo catalogue into a hash map and answers lookups from it. Read gathers the
 * whole file in memory, learns the byte order from the magic number, then walks the tables of
 * originals and translations in step, storing each pair in `texts_`. Offsets from the file are
 * checked against the bytes read before use. Find sees only what the last Read stored; a failed
 * Read leaves the map empty.
 */
#include "platform/TranslationFile.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kSwappedMagic = 0xDE120495;
// No catalogue of this program comes near it; a larger file is no catalogue of ours.
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

uint32_t Swap(uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

}  // namespace

bool TranslationFile::Read(const std::string& path) {
    // Cleared before anything can fail, so the early returns below cannot leave an earlier
    // catalogue's texts behind.
    texts_.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::vector<char> bytes;
    char chunk[65536];
    // The last, short chunk sets the stream's fail state yet still delivers bytes, hence the
    // gcount test.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > kMaxBytes) return false;
    }
    const auto word = [&](std::size_t at, bool swapped, uint32_t& value) {
        if (at + 4 > bytes.size()) return false;
        uint32_t raw = 0;
        // Assembled low byte first whatever the host's order: DE 12 04 95 in the file gives
        // 0x950412DE, the unswapped magic.
        for (int i = 3; i >= 0; --i)
            raw = (raw << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        value = swapped ? Swap(raw) : raw;
        return true;
    };
    uint32_t magic = 0;
    if (!word(0, false, magic) || (magic != kMagic && magic != kSwappedMagic)) return false;
    const bool swapped = magic == kSwappedMagic;
    uint32_t count = 0, originals = 0, translations = 0;
    if (!word(8, swapped, count) || !word(12, swapped, originals) ||
        !word(16, swapped, translations))
        return false;
    // The text of entry `index` of the table at `table`, up to its first NUL (a plural's
    // first form).
    const auto text = [&](uint32_t table, uint32_t index, std::string& out) {
        uint32_t length = 0, offset = 0;
        // Each entry is two words, length then offset: with the table at 28, entry 2 has its
        // length at 44 and its offset at 48.
        const std::size_t entry = static_cast<std::size_t>(table) + std::size_t{8} * index;
        if (!word(entry, swapped, length) || !word(entry + 4, swapped, offset)) return false;
        if (static_cast<std::size_t>(offset) + length > bytes.size()) return false;
        out.assign(bytes.data() + offset, length);
        const std::size_t nul = out.find('\0');
        if (nul != std::string::npos) out.resize(nul);
        return true;
    };
    std::string english, translated;
    for (uint32_t i = 0; i < count; ++i) {
        if (!text(originals, i, english) || !text(translations, i, translated)) {
            // One bad entry rejects the whole catalogue, including pairs already stored.
            texts_.clear();
            return false;
        }
        // The empty text is the catalogue's header, never a translation.
        if (!english.empty()) texts_[english] = translated;
    }
    return true;
}

// The pointer belongs to the map and is valid until the next Read or the object's end.
const char* TranslationFile::Find(const std::string& english) const {
    const auto found = texts_.find(english);
    return found == texts_.end() ? nullptr : found->second.c_str();
}

}  // namespace platform
