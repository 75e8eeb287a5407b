#pragma once
// The texts of the code are UTF-8; a window takes them as QString through this one door.
#include <QString>

inline QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}
