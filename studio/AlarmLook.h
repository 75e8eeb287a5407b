#pragma once
// The look of a value in alarm, wherever it is shown (the statistics' row, a digital lane's
// name, a line of the alarm list): a tinted background and text of strong contrast, chosen by
// the palette's lightness so that it reads in a light and a dark scheme alike, as the link's
// failing health panel does.
#include <QColor>

namespace studio {

struct AlarmColours {
    QColor Background;
    QColor Text;
};

inline AlarmColours AlarmLook(bool dark) {
    if (dark) return {QColor(0x6b, 0x16, 0x16), QColor(0xff, 0xe0, 0xe0)};
    return {QColor(0xfd, 0xe2, 0xe2), QColor(0x8b, 0x00, 0x00)};
}

}  // namespace studio
