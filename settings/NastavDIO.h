#pragma once
// "Nastavení digitálních vstupů/výstupů": negation of the 32 digital inputs and outputs and
// the initial state of the outputs.
#include <array>

#include "link/Txxx417.h"
#include "settings/ConfigDialog.h"

class QCheckBox;

class TForm14 : public ConfigDialog {
    Q_OBJECT

  public:
    explicit TForm14(QWidget* parent = nullptr);

    void PrectiOkno(TModuleConfig& config) override;
    void ZapisOkno(TModuleConfig config) override;

  private:
    static constexpr int kGroups = 3;
    static constexpr int kSignals = kSignalCount;
    // CheckBox1-CheckBox96: group by group, signal 0 first.
    std::array<std::array<QCheckBox*, kSignals>, kGroups> boxes_{};
};
