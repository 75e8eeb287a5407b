#pragma once
// Counts of bytes in the page's Czech, each number with the form of "bajt" it takes.
#include <QString>

namespace studio {

// "z 1 bajtu", "z 33 bajtů": the form after "z" (of).
inline QString BytesOf(int count) {
    return count == 1 ? QStringLiteral("bajtu") : QStringLiteral("bajtů");
}

// "Načten 1 bajt", "Načteny 3 bajty", "Načteno 33 bajtů" of the settings.
inline QString BytesReadText(int count) {
    if (count == 1) return QStringLiteral("Načten 1 bajt nastavení");
    if (count >= 2 && count <= 4) return QStringLiteral("Načteny %1 bajty nastavení").arg(count);
    return QStringLiteral("Načteno %1 bajtů nastavení").arg(count);
}

}  // namespace studio
