/*
 * Turns JSON text into a tree of JsonValue by recursive descent. One Reader walks the text with a
 * single cursor, at_, that only moves forward: Document skips blanks and calls Value, which
 * chooses a method by the first character, and Object and Array call Value again for what they
 * hold. A method that fails leaves its reason in why_ and returns false, its callers pass that up,
 * and Document adds the byte position. ParseJson is the way in; Find and StringAt then look
 * members up in the finished tree.
 */
#include "service/JsonReader.h"

#include <cstdlib>
#include <locale>
#include <sstream>

namespace ctl {

namespace {

// Value, Object and Array recurse, so this bounds the stack that a text can use. The outermost
// value has depth 0, so 65 arrays inside one another are read and a 66th is refused.
constexpr int kMaxDepth = 64;

// Good for one text: at_ and why_ are not set back between calls. The text is viewed, not copied,
// so it must outlive the Reader.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // On failure `value` may hold the part read so far, so callers must go by the result.
    // Positions count from 1: in "[1 2]" the cursor stops at index 3, the "2", and the error says
    // byte 4.
    bool Document(JsonValue& value, std::string& error) {
        Blanks();
        if (!Value(value, 0)) {
            error = "at byte " + std::to_string(at_ + 1) + ": " + why_;
            return false;
        }
        Blanks();
        // This also refuses what a shorter valid value leaves behind: of "01" Number takes the
        // "0", and the error points at byte 2.
        if (at_ != text_.size()) {
            error = "at byte " + std::to_string(at_ + 1) + ": text after the value";
            return false;
        }
        return true;
    }

  private:
    // Keeps the pointer, not a copy, so `why` must be a string literal or live as long. Returning
    // false lets a caller refuse in one statement.
    bool Fail(const char* why) {
        why_ = why;
        return false;
    }
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool Word(std::string_view word) {
        // Near the end substr gives a shorter piece, which compares unequal, so "tru" is refused
        // without reading past the text. The cursor then stays at the word's first letter.
        if (text_.substr(at_, word.size()) != word) return Fail("an unknown word");
        at_ += word.size();
        return true;
    }

    // Expects the blanks before the value to be skipped, and `value` to be fresh, because strings,
    // items and members are appended to what it holds.
    bool Value(JsonValue& value, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deep");
        if (at_ >= text_.size()) return Fail("the text ends where a value belongs");
        switch (text_[at_]) {
            case '{':
                return Object(value, depth);
            case '[':
                return Array(value, depth);
            case '"':
                value.Type = JsonValue::StringValue;
                return String(value.Text);
            case 't':
                value.Type = JsonValue::BoolValue;
                value.Boolean = true;
                return Word("true");
            case 'f':
                value.Type = JsonValue::BoolValue;
                value.Boolean = false;
                return Word("false");
            case 'n':
                value.Type = JsonValue::NullValue;
                return Word("null");
            default:
                // Whatever starts no other kind of value ends here too; Number refuses it with "no
                // value here".
                return Number(value);
        }
    }

    bool Object(JsonValue& value, int depth) {
        value.Type = JsonValue::ObjectValue;
        ++at_;
        Blanks();
        // The empty object is settled before the loop, so that inside it a name is required after
        // every comma: {"a": 1,} fails as a member without its name.
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            if (at_ >= text_.size() || text_[at_] != '"') return Fail("a member without its name");
            std::string key;
            if (!String(key)) return false;
            Blanks();
            if (at_ >= text_.size() || text_[at_] != ':') return Fail("a name without ':'");
            ++at_;
            Blanks();
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // A repeated name is not refused: each member is appended, and Find gives the first.
            value.Members.emplace_back(std::move(key), std::move(member));
            Blanks();
            if (at_ >= text_.size()) return Fail("an object without its end");
            if (text_[at_] == '}') {
                ++at_;
                return true;
            }
            if (text_[at_] != ',') return Fail("members without ',' between them");
            ++at_;
        }
    }

    bool Array(JsonValue& value, int depth) {
        value.Type = JsonValue::ArrayValue;
        ++at_;
        Blanks();
        // As in Object, only an array with nothing in it may end here. After a comma Value must
        // find an item, so "[1,]" is refused.
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            JsonValue item;
            // An item is one level deeper than its array; this count is what kMaxDepth is held
            // against.
            if (!Value(item, depth + 1)) return false;
            value.Items.push_back(std::move(item));
            Blanks();
            if (at_ >= text_.size()) return Fail("an array without its end");
            if (text_[at_] == ']') {
                ++at_;
                return true;
            }
            if (text_[at_] != ',') return Fail("items without ',' between them");
            ++at_;
        }
    }

    // Reads exactly four digits, the first being the highest: each step moves the code four bits
    // up and puts the new digit below, so "00e9" gives 0xE9. The length is checked once, before
    // the loop, which then reads without checks.
    bool Hex4(uint32_t& code) {
        if (at_ + 4 > text_.size()) return Fail("a \\u escape cut short");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return Fail("a \\u escape with a character that is no hexadecimal digit");
        }
        return true;
    }

    // Appends the code as one to four bytes, six bits in each byte after the first: 0xE9 becomes
    // C3 A9, and 0x20AC becomes E2 82 AC. It does not look for surrogates; String refuses lone
    // halves before calling it.
    static void Utf8(uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Starts on the opening quote and leaves the cursor after the closing one. It serves names and
    // values alike, and appends to `out`.
    bool String(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return Fail("a string without its end");
            const char c = text_[at_++];
            if (c == '"') return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // every accented letter would count as a control character.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return Fail("a string without its end");
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (!Hex4(code)) return false;
                    // Characters beyond 0xFFFF are written as two escapes, a high half and then a
                    // low one, and each half carries ten bits.
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low = 0;
                        if (text_.substr(at_, 2) != "\\u") return Fail("half a surrogate pair");
                        at_ += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Fail("half a surrogate pair");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("half a surrogate pair");
                    }
                    Utf8(code, out);
                    break;
                }
                default:
                    return Fail("an unknown escape in a string");
            }
        }
    }

    // Checks the form by hand first and gives the stream only the characters that passed, since a
    // stream alone would also take "+1" or "007".
    bool Number(JsonValue& value) {
        const std::size_t start = at_;
        // Moves over a run of digits and tells whether there was at least one.
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // A leading zero stands alone, so the digits after it are left for the caller to refuse.
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else if (!digits())
            return Fail("no value here");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return Fail("a number without digits after its point");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return Fail("a number without digits in its exponent");
        }
        // A point whatever the user's locale.
        std::istringstream in(std::string(text_.substr(start, at_ - start)));
        in.imbue(std::locale::classic());
        in >> value.Number;
        value.Type = JsonValue::NumberValue;
        return true;
    }

    std::string_view text_;
    // The next byte to read, never beyond text_.size(); substr would throw if it were.
    std::size_t at_ = 0;
    const char* why_ = "";
};

}  // namespace

// A linear search in the order of the text. A value that is no object has no members and gives
// null. The pointer leads into Members, so it holds only while this value lives and its members
// are not changed.
const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const auto& [name, member] : Members)
        if (name == key) return &member;
    return nullptr;
}

// A missing member, one of another type and an empty string all give the same result; use Find
// where the difference matters.
std::string JsonValue::StringAt(std::string_view key) const {
    const JsonValue* member = Find(key);
    return member != nullptr && member->Type == StringValue ? member->Text : std::string();
}

bool ParseJson(std::string_view text, JsonValue& value, std::string& error) {
    // The Reader appends, so whatever an earlier call left in `value` has to go first. `error` is
    // written only on failure.
    value = JsonValue{};
    return Reader(text).Document(value, error);
}

}  // namespace ctl
