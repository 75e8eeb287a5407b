#pragma once
// Windows-1250 conversion: the only place where the program's UTF-8 texts meet the
// Windows-1250 bytes of the settings file and of the libraries' character arrays.
#include <string>
#include <string_view>

namespace platform {

// Each byte is one Windows-1250 character. The five bytes without one (0x81, 0x83, 0x88,
// 0x90, 0x98) become the control characters U+0081 ... U+0098, which Utf8ToCp1250 turns
// back into the same bytes.
std::string Cp1250ToUtf8(std::string_view bytes);

// One byte per character of the text. A character outside the Windows-1250 repertoire, or
// a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1250(std::string_view text);

// The lower-case letter of a Windows-1250 byte ('Ř' gives 'ř'); any other byte unchanged.
char Cp1250Lower(char byte);

}  // namespace platform
