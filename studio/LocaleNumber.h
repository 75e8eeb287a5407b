#pragma once
// Numbers as the studio shows them: with the decimal separator of the user's locale (a comma
// in Czech), as the program shows its values, and without thousands' separators. Files it
// writes (CSV, the report) keep their own point.
#include <QLocale>
#include <QString>

namespace studio {

inline QString LocaleNumber(double value, char format, int precision) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

}  // namespace studio
