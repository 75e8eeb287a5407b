#pragma once
// "Nastavení komunikační adresy a rychlosti": the module's own bus address and speed.
#include "settings/ConfigDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TForm12 : public ConfigDialog {
    Q_OBJECT

  public:
    explicit TForm12(QWidget* parent = nullptr);

    void PrectiOkno(TModuleConfig& config) override;
    void ZapisOkno(TModuleConfig config) override;

  private:
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
};
