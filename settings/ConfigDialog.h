#pragma once
// The frame of the three configuration dialogs: the working copy of the configuration image,
// the buttons "Zapsat", "Přečíst", "Ok" and "Cancel", the status bar, and the read and
// write-and-verify procedures over the dialog's list of configuration items.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/Dekl.h"
#include "ui/BusyGuard.h"

class QLayout;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QVBoxLayout;

class ConfigDialog : public QDialog {
    Q_OBJECT

  public:
    TData* Data = nullptr;
    TModuleConfig Config{};

    void FormShow();
    void Button1Click();  // "Zapsat"
    void Button2Click();  // "Přečíst"
    void Button3Click();  // "Ok"
    void Button4Click();  // "Cancel"

    // Reads the dialog's items from the module into `config`.
    void PrectiData(TModuleConfig& config);
    // Writes the dialog's items of `config` into the module, each verified by a read-back.
    void ZapisData(TModuleConfig config);
    // Takes the controls into `config`; leaves " " in the status bar when every value was
    // valid, otherwise " " and the dialog's message.
    virtual void PrectiOkno(TModuleConfig& config) = 0;
    // Shows `config` in the controls.
    virtual void ZapisOkno(TModuleConfig config) = 0;

    const std::vector<rqlink::ConfigItem>& Items() const { return items_; }
    bool TransferRunning() const { return busy_.Busy(); }
    QString CurrentStatusText() const;

    // While a transfer runs, a close is held back until the transfer has returned.
    void done(int result) override;

  signals:
    // Every status text as it is set, also when it repeats the one shown.
    void statusTextChanged(const QString& text);

  protected:
    ConfigDialog(std::vector<rqlink::ConfigItem> items, const QString& objectName,
                 const QString& caption, QWidget* parent);
    // Makes the buttons (after the dialog's own fields, so that Tab walks the fields first),
    // places the dialog's own controls above the row of buttons, and makes the status bar
    // wide enough for the frame's texts and the dialog's own `messages`. Called once by the
    // dialog's constructor.
    void SetControls(QLayout* controls, const QStringList& messages = QStringList());
    void SetStatus(const QString& text);
    void showEvent(QShowEvent* event) override;

  private:
    class TransferProgress;

    // Shows the end of a transfer that did not get through: the link's text or `mismatchText`.
    void ShowTransferFailure(const rqlink::TransferEnd& end, uint8_t kind);
    bool OknoAccepted() const;

    std::vector<rqlink::ConfigItem> items_;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QVBoxLayout* body_ = nullptr;  // the dialog's controls and the row of buttons
    BusyGuard busy_;               // a transfer runs
};
