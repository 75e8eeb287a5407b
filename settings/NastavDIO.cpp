/*
 * Shows three 32-bit words of the configuration as check boxes, one for each bit, and packs the
 * boxes back into bytes. A table of groups drives the constructor and both transfer methods, which
 * use the same group number for the table and for boxes_. Bit order is the same in both
 * directions: signal 0 is the lowest bit of a group's first byte.
 */
#include "settings/NastavDIO.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include "ui/Utf8.h"

namespace {

// The three groups from left to right: caption, captions of their boxes, first byte.
struct Group {
    const char* Caption;
    const char* SignalPrefix;
    int FirstByte;
};
// Must hold kGroups entries, because the loops below index it by group number up to that limit.
const Group kGroupsLeftToRight[] = {
    {" Negace DIN ", "DIN", TModuleConfig::DinNegationByte},
    {"Negace DOUT ", "DOUT", TModuleConfig::DoutNegationByte},
    {" Počáteční stav DOUT ", "DOUT", TModuleConfig::DoutInitialByte},
};

}  // namespace

TForm14::TForm14(QWidget* parent)
    : ConfigDialog(rqlink::DioDialogItems(), QStringLiteral("Form14"),
                   QStringLiteral("Nastavení digitálních vstupů/výstupů"), parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (int group = 0; group < kGroups; ++group) {
        const Group& g = kGroupsLeftToRight[group];
        auto* box = new QGroupBox(Utf8(g.Caption), this);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(group + 1));
        auto* grid = new QGridLayout(box);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(2);
        // Signals 0-15 left, 16-31 right; a wider gap between the two bytes of a column.
        grid->setRowMinimumHeight(8, 10);
        for (int signal = 0; signal < kSignals; ++signal) {
            auto* check =
                new QCheckBox(QStringLiteral("%1%2").arg(g.SignalPrefix).arg(signal), box);
            // Numbers run on through the groups: group 1, signal 5 gives 1 * 32 + 5 + 1, so
            // CheckBox38.
            check->setObjectName(QStringLiteral("CheckBox%1").arg(group * kSignals + signal + 1));
            const int inColumn = signal % 16;
            // Grid row 8 stays empty as the gap: signal 9 goes to row 10 of column 0, signal 24 to
            // row 9 of column 1.
            grid->addWidget(check, inColumn + (inColumn >= 8 ? 1 : 0), signal / 16);
            boxes_[group][signal] = check;
        }
        row->addWidget(box);
    }
    SetControls(row);
}

void TForm14::PrectiOkno(TModuleConfig& config) {
    for (int group = 0; group < kGroups; ++group) {
        for (int g = 0; g < kSignalWordBytes; ++g) {
            // Starting from zero makes a cleared box clear its bit, whatever config held before.
            // Signals 8 and 10 checked alone give 0x05 for g = 1.
            uint8_t byte = 0;
            for (int k = 0; k < 8; ++k)
                if (boxes_[group][8 * g + k]->isChecked()) byte |= static_cast<uint8_t>(1u << k);
            config.Bytes.at(kGroupsLeftToRight[group].FirstByte + g) = byte;
        }
    }
    SetStatus(QStringLiteral(" "));
}

void TForm14::ZapisOkno(TModuleConfig config) {
    for (int group = 0; group < kGroups; ++group)
        for (int signal = 0; signal < kSignals; ++signal) {
            // Signal 10 is read from bit 2 of the group's second byte.
            const uint8_t byte = config.Bytes.at(kGroupsLeftToRight[group].FirstByte + signal / 8);
            boxes_[group][signal]->setChecked(((byte >> (signal % 8)) & 1) != 0);
        }
}
