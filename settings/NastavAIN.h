#pragma once
// "Nastavení analogových vstupů": range and unit of AIN0-AIN5 and the number of measured
// inputs.
#include <array>

#include "settings/ConfigDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TForm13 : public ConfigDialog {
    Q_OBJECT

  public:
    explicit TForm13(QWidget* parent = nullptr);

    void PrectiOkno(TModuleConfig& config) override;
    void ZapisOkno(TModuleConfig config) override;

  private:
    std::array<QComboBox*, rqlink::kAinInputCount> rangeLists_{};  // ComboBox1-ComboBox6
    std::array<QComboBox*, rqlink::kAinInputCount> unitLists_{};   // ComboBox7-ComboBox12
    QLineEdit* Edit1 = nullptr;
};
