#include "settings/ConfigDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "link/Txxx417.h"
#include "ui/KeyboardRules.h"
#include "ui/ScreenCentre.h"
#include "ui/StatusPanels.h"
#include "ui/Utf8.h"
#include "ui/WindowFrame.h"

namespace {

const char* const kReadProgressText = " Probíhá čtení konfigurace z modulu (%1 %)";
const char* const kReadDoneText = " Konfigurace přečtena.";
const char* const kWriteProgressText = " Probíhá zápis konfigurace do modulu (%1 %)";
const char* const kWriteDoneText = " Konfigurace zapsána.";
const char* const kWriteMismatchText = " Chyba zápisu dat.";

QString ProgressText(const char* pattern, std::size_t done, std::size_t count) {
    return Utf8(pattern).arg(done * 100 / count);
}

// Lets the window repaint and handle clicks between two requests of a transfer.
void PauseBetweenRequests() {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

ConfigDialog::ConfigDialog(std::vector<rqlink::ConfigItem> items, const QString& objectName,
                           const QString& caption, QWidget* parent)
    : QDialog(parent),
      items_(std::move(items)),
      busy_([this](int result) { QDialog::done(result); }) {
    const WindowFrame frame = MakeWindowFrame(this, objectName, caption);
    body_ = frame.Body;
    StatusBar1 = frame.StatusBar1;
    // A fixed dialog border: the dialog keeps the size its contents ask for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void ConfigDialog::SetControls(QLayout* controls, const QStringList& messages) {
    // Made after the dialog's own fields, so that Tab reaches them after the fields.
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        void (ConfigDialog::*handler)();
    } buttons[] = {
        {&Button1, "Button1", "Zapsat", &ConfigDialog::Button1Click},
        {&Button2, "Button2", "Přečíst", &ConfigDialog::Button2Click},
        {&Button3, "Button3", "Ok", &ConfigDialog::Button3Click},
        {&Button4, "Button4", "Cancel", &ConfigDialog::Button4Click},
    };
    for (const auto& b : buttons) {
        // Enter in a field must not start a transfer.
        *b.button = new CommandButton(Utf8(b.caption), QString::fromLatin1(b.name), this);
        connect(*b.button, &QPushButton::clicked, this, b.handler);
    }
    // The dialog keeps one size while it runs: its panel is wide enough for every text of
    // its own. Only a longer text from the library widens it.
    QLabel* panel = StatusPanel(StatusBar1, 0);
    const QStringList frameTexts = {Utf8(kLinkNotInitialisedText),
                                    ProgressText(kReadProgressText, 1, 1),
                                    ProgressText(kWriteProgressText, 1, 1),
                                    Utf8(kReadDoneText),
                                    Utf8(kWriteDoneText),
                                    Utf8(kWriteMismatchText)};
    int widest = 0;
    for (const QStringList* list : {&frameTexts, &messages})
        for (const QString& text : *list)
            widest = std::max(widest,
                              panel->fontMetrics().horizontalAdvance(QStringLiteral(" ") + text));
    // A framed label indents its text by half an 'x' on each side.
    const int panelWidth = widest + 2 * panel->frameWidth() +
                           panel->fontMetrics().horizontalAdvance(QLatin1Char('x')) + 8;
    panel->setMinimumWidth(panelWidth);
    StatusBar1->setMinimumWidth(panelWidth + 16);  // the bar's own margins

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    for (QPushButton* button : {Button1, Button2, Button3, Button4}) buttonRow->addWidget(button);

    body_->addLayout(controls);
    body_->addLayout(buttonRow);
}

QString ConfigDialog::CurrentStatusText() const {
    return StatusText(StatusBar1, 0);
}

void ConfigDialog::SetStatus(const QString& text) {
    SetStatusText(StatusBar1, 0, text);
    emit statusTextChanged(text);
}

bool ConfigDialog::OknoAccepted() const {
    return CurrentStatusText().size() <= 1;
}

void ConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    CentreOnScreen(this);
    FormShow();
    // Never on "Zapsat": a stray Space would overwrite the module's configuration.
    FocusFirstInTabOrder(this);
}

void ConfigDialog::FormShow() {
    if (Data == nullptr) return;
    Config = Data->ModuleConfig;
    ZapisOkno(Config);
    SetStatus(QStringLiteral(" "));
}

void ConfigDialog::Button1Click() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!Data->LinkUsable()) {
        SetStatus(Utf8(kLinkNotInitialisedText));
        return;
    }
    PrectiOkno(Config);
    if (OknoAccepted()) ZapisData(Config);
}

void ConfigDialog::Button2Click() {
    if (Data == nullptr || busy_.Busy()) return;
    if (!Data->LinkUsable()) {
        SetStatus(Utf8(kLinkNotInitialisedText));
        return;
    }
    PrectiData(Config);
    // Also after a failed read: the controls then show the bytes read before the failure.
    ZapisOkno(Config);
}

void ConfigDialog::Button3Click() {
    if (Data == nullptr) return;
    PrectiOkno(Config);
    if (OknoAccepted()) Data->ModuleConfig = Config;
    accept();
}

void ConfigDialog::Button4Click() {
    reject();
}

void ConfigDialog::done(int result) {
    // A close asked for during a transfer takes effect when the transfer ends, so the dialog
    // is never destroyed under a running handler.
    if (busy_.HoldClose(result)) return;
    QDialog::done(result);
}

// Reports each item of a transfer in the status bar and lets the window repaint and handle
// clicks between two requests.
class ConfigDialog::TransferProgress : public rqlink::TransferObserver {
  public:
    TransferProgress(ConfigDialog& dialog, const char* pattern, bool stopWhenClosing)
        : dialog_(dialog), pattern_(pattern), stopWhenClosing_(stopWhenClosing) {}
    bool Pause() override {
        PauseBetweenRequests();
        return !(stopWhenClosing_ && dialog_.busy_.ClosePending());
    }
    void Progress(std::size_t done, std::size_t count) override {
        dialog_.SetStatus(ProgressText(pattern_, done, count));
    }

  private:
    ConfigDialog& dialog_;
    const char* pattern_;
    bool stopWhenClosing_;
};

void ConfigDialog::ShowTransferFailure(const rqlink::TransferEnd& end, uint8_t kind) {
    if (end.Outcome == rqlink::TransferEnd::Failed)
        SetStatus(QStringLiteral(" ") +
                  QString::fromStdString(rqlink::LinkResultText(kind, end.Result)));
    else if (end.Outcome == rqlink::TransferEnd::Mismatch)
        SetStatus(Utf8(kWriteMismatchText));
}

void ConfigDialog::PrectiData(TModuleConfig& config) {
    if (Data == nullptr || !Data->LinkUsable() || busy_.Busy()) return;
    BusyGuard::Scope scope(busy_);
    const rqlink::LinkTarget link{Data->Kind, Data->LinkHandle, Data->ModuleAddress};
    std::vector<rqlink::ConfigByte> bytes;
    for (const rqlink::ConfigItem& item : items_) bytes.push_back({item.Address, 0});

    SetStatus(ProgressText(kReadProgressText, 0, items_.size()));
    // Nothing is gained by reading on into a dialog that is closing.
    TransferProgress progress(*this, kReadProgressText, true);
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(link, bytes, progress);
    // The bytes read before a failure are kept.
    const std::size_t read = end.Outcome == rqlink::TransferEnd::Done ? bytes.size() : end.Item;
    for (std::size_t k = 0; k < read; ++k) config.Bytes.at(items_[k].Byte) = bytes[k].Value;
    if (end.Outcome == rqlink::TransferEnd::Done)
        SetStatus(Utf8(kReadDoneText));
    else
        ShowTransferFailure(end, link.Kind);
}

void ConfigDialog::ZapisData(TModuleConfig config) {
    if (Data == nullptr || !Data->LinkUsable() || busy_.Busy()) return;
    // A write is carried to its end even when the dialog is asked to close meanwhile, so
    // the module is not left with only part of the new configuration.
    BusyGuard::Scope scope(busy_);
    const rqlink::LinkTarget link{Data->Kind, Data->LinkHandle, Data->ModuleAddress};
    std::vector<rqlink::ConfigByte> bytes;
    for (const rqlink::ConfigItem& item : items_)
        bytes.push_back({item.Address, config.Bytes.at(item.Byte)});

    SetStatus(ProgressText(kWriteProgressText, 0, items_.size()));
    TransferProgress progress(*this, kWriteProgressText, false);
    const rqlink::TransferEnd end = rqlink::WriteConfigBytes(link, bytes, progress);
    if (end.Outcome == rqlink::TransferEnd::Done)
        SetStatus(Utf8(kWriteDoneText));
    else
        ShowTransferFailure(end, link.Kind);
}
