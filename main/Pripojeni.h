#pragma once
// The connection dialog: the only place that opens the link, sets its speed, reads the
// module's identity and stores the new link in TData.
#include <QDialog>

struct TData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

class TForm2 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm2(QWidget* parent = nullptr);

    TData* Data = nullptr;  // the main window's record; not owned

    QLabel* Label5 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // item index = interface kind
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr;  // COM port number, ISA base address or IP address
    QLabel* Label6 = nullptr;
    QLineEdit* Edit3 = nullptr;  // UDP port
    QLabel* Label7 = nullptr;
    QLineEdit* Edit4 = nullptr;  // UDP timeout
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // module address
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // item index = baud code
    QLabel* Label4 = nullptr;
    QLabel* Panel1 = nullptr;  // every message of the dialog
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormShow();
    void ComboBox2Change();
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Hides the six interface fields, then fills and shows those of `kind` from Data.
    void ShowInterfaceFields(int kind);
    void SetPanel(const QString& text);
    void SetPanelNow(const QString& text);
};
