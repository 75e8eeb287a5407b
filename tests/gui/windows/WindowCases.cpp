/*
 * Supplies the table that tests of the windows loop over, and the helpers that inspect a window
 * once it is open. A row's opener makes the window on a TData, and its tab order is a list of
 * object names built only when asked for. StopTimers quiets the opened window, and TabWidgets then
 * reads the real focus chain, whose object names can be compared with the row's list.
 */
#include "tests/gui/windows/WindowCases.h"

#include <QTimer>

#include "calibration/Kalibrace.h"
#include "live/OkamAIN.h"
#include "live/OkamDIN.h"
#include "live/OkamDOUT.h"
#include "live/StatReg.h"
#include "main/Pripojeni.h"
#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"
#include "tests/support/WindowOnData.h"

namespace windows_test {
namespace {

// Both ends are included, so "Button", 1, 4 gives Button1 to Button4; a first above last gives an
// empty list.
QStringList Numbered(const QString& prefix, int first, int last) {
    QStringList names;
    for (int i = first; i <= last; ++i) names << prefix + QString::number(i);
    return names;
}

// The rows read this list only when their TabOrder is called, so building the table does not
// depend on it being initialised already.
const QStringList kConfigButtons = Numbered(QStringLiteral("Button"), 1, 4);

// Gives ComboBox1, ComboBox7, ComboBox2, ComboBox8 and so on to ComboBox6, ComboBox12, then Edit1
// and the four buttons: 17 names.
QStringList AinTabOrder() {
    QStringList names;
    for (int i = 1; i <= 6; ++i)  // range and unit of each input, row by row
        names << QStringLiteral("ComboBox%1").arg(i) << QStringLiteral("ComboBox%1").arg(i + 6);
    return names << QStringLiteral("Edit1") << kConfigButtons;
}

}  // namespace

const std::vector<WindowCase>& AllWindows() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid.
    static const std::vector<WindowCase> cases = {
        {"Form2", ShowOn<TForm2>,
         [] {
             return QStringList{"ComboBox2", "Edit2", "Edit1", "ComboBox1", "Button1", "Button2"};
         },
         false},
        {"Form12", ShowOn<TForm12>,
         [] {
             return QStringList{"Edit1", "ComboBox1"} << kConfigButtons;
         },
         false},
        {"Form13", ShowOn<TForm13>, AinTabOrder, false},
        // The groups from left to right, each signal by signal.
        {"Form14", ShowOn<TForm14>,
         [] { return Numbered(QStringLiteral("CheckBox"), 1, 96) << kConfigButtons; }, false},
        {"Form3", ShowOn<TForm3>, [] { return QStringList{"Button1"}; }, true},
        {"Form11", ShowOn<TForm11>, [] { return QStringList{"Button1"}; }, true},
        {"Form9", ShowOn<TForm9>,
         [] {
             return Numbered(QStringLiteral("CheckBox"), 1, 32) << "Button1"
                                                                << "Button2";
         },
         false},
        // "Cancel" first, then "Vynulovat" left of it.
        {"Form15", ShowOn<TForm15>,
         [] {
             return QStringList{"Button1", "Button2"};
         },
         true},
        {"Form6", ShowOn<TForm6>,
         [] {
             return QStringList{"ComboBox2", "ComboBox1", "Edit2",   "Edit3",  "Memo1",
                                "Button1",   "Button2",   "Button4", "Button3"};
         },
         false},
    };
    return cases;
}

void StopTimers(QDialog& window) {
    // The search goes through all levels of children; stopping a timer that is not running does
    // nothing.
    for (QTimer* timer : window.findChildren<QTimer*>()) timer->stop();
}

std::vector<QWidget*> TabWidgets(QWidget& window) {
    std::vector<QWidget*> widgets;
    // The focus chain is a ring, so the walk ends when it comes back to the window, which is
    // itself left out.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        // isVisibleTo judges visibility as if the window were shown, so hidden fields are skipped
        // even before it appears on screen.
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(&window) && w->isEnabled())
            widgets.push_back(w);
    }
    return widgets;
}

}  // namespace windows_test
