#pragma once
// "Nastavení analogových vstupů": range and unit of AIN0-AIN5 and the number of measured
// inputs.
#include <array>

#include "settings/ConfigDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

// Configuration byte of an analog input: range code in bits 0-3, unit in bit 4 (0 the
// physical unit, 1 percent), bits 5-7 unused.
constexpr int kAinInputCount = 6;
constexpr int kAinRangeCount = 7;
constexpr int kAinUnitCount = 2;
constexpr int AinRangeCode(uint8_t config) {
    return config & 0x0F;
}
constexpr int AinUnit(uint8_t config) {
    return (config >> 4) & 1;
}
// A list without a selection (index -1) wraps within the byte, as the module keeps it.
constexpr uint8_t AinConfigValue(int range, int unit) {
    return static_cast<uint8_t>((range + 16 * unit) & 0xFF);
}

class TForm13 : public ConfigDialog {
    Q_OBJECT

  public:
    explicit TForm13(QWidget* parent = nullptr);

    void PrectiOkno(TModuleConfig& config) override;
    void ZapisOkno(TModuleConfig config) override;

  private:
    std::array<QComboBox*, kAinInputCount> rangeLists_{};  // ComboBox1-ComboBox6
    std::array<QComboBox*, kAinInputCount> unitLists_{};   // ComboBox7-ComboBox12
    QLineEdit* Edit1 = nullptr;
};
