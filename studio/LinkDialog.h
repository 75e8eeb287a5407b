#pragma once
// The studio's own choice of link: the interface kind with its parameters, the module's
// address and the speed.
#include <QDialog>

#include "link/Dekl.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace studio {

class LinkDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows the link settings of `data`.
    explicit LinkDialog(const TData& data, QWidget* parent = nullptr);
    // `data` with the choices made; false (and `error` set) when a field holds no valid value.
    bool Chosen(TData& data, QString& error) const;

    QComboBox* Kind = nullptr;
    QSpinBox* ComPort = nullptr;
    QLineEdit* IsaBase = nullptr;  // hexadecimal
    QLineEdit* IpAddress = nullptr;
    QSpinBox* UdpPort = nullptr;
    QSpinBox* UdpTimeout = nullptr;
    QSpinBox* Address = nullptr;
    QComboBox* Speed = nullptr;
    QLabel* Message = nullptr;

  private:
    void ShowKind(int kind);
    void Accept();

    QWidget* rows_[5] = {};  // COM port, ISA base, IP, UDP port, UDP timeout
};

}  // namespace studio
