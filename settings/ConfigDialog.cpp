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

namespace {

const char* const kReadProgressText = " Probíhá čtení konfigurace z modulu (%1 %)";
const char* const kReadDoneText = " Konfigurace přečtena.";
const char* const kWriteProgressText = " Probíhá zápis konfigurace do modulu (%1 %)";
const char* const kWriteDoneText = " Konfigurace zapsána.";
const char* const kWriteMismatchText = " Chyba zápisu dat.";

QString ProgressText(const char* pattern, std::size_t done, std::size_t count) {
    return QString::fromUtf8(pattern).arg(done * 100 / count);
}

// Lets the window repaint and handle clicks between two requests of a transfer.
void PauseBetweenRequests() {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// The link as it was when the transfer started; every request of the transfer uses it.
struct ConfigDialog::LinkSnapshot {
    uint8_t Kind;
    uint32_t Handle;
    uint8_t ModuleAddress;
};

// Marks a transfer as running. Clicks handled while it pauses cannot start a second one,
// and a close asked for meanwhile takes effect when it ends, so the dialog is never
// destroyed under a running handler.
class ConfigDialog::TransferScope {
  public:
    explicit TransferScope(ConfigDialog& dialog) : dialog_(dialog) {
        dialog_.transferRunning_ = true;
    }
    ~TransferScope() {
        dialog_.transferRunning_ = false;
        if (dialog_.pendingClose_) {
            const int result = *dialog_.pendingClose_;
            dialog_.pendingClose_.reset();
            dialog_.QDialog::done(result);
        }
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

  private:
    ConfigDialog& dialog_;
};

ConfigDialog::ConfigDialog(std::vector<ConfigItem> items, QWidget* parent)
    : QDialog(parent), items_(std::move(items)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    StatusBar1 = MakeStatusBar(this, {0});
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
        *b.button =
            new CommandButton(QString::fromUtf8(b.caption), QString::fromLatin1(b.name), this);
        connect(*b.button, &QPushButton::clicked, this, b.handler);
    }
    // The dialog keeps one size while it runs: its panel is wide enough for every text of
    // its own. Only a longer text from the library widens it.
    QLabel* panel = StatusPanel(StatusBar1, 0);
    const QStringList frameTexts = {
        QString::fromUtf8(kLinkNotInitialisedText), ProgressText(kReadProgressText, 1, 1),
        ProgressText(kWriteProgressText, 1, 1),     QString::fromUtf8(kReadDoneText),
        QString::fromUtf8(kWriteDoneText),          QString::fromUtf8(kWriteMismatchText)};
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

    auto* body = new QVBoxLayout;
    body->addLayout(controls);
    body->addSpacing(8);
    body->addLayout(buttonRow);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetFixedSize);  // fixed dialog border
    root->addLayout(body);
    root->addWidget(StatusBar1);
    body->setContentsMargins(12, 12, 12, 8);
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
    if (Data == nullptr || transferRunning_) return;
    if (!Data->LinkUsable()) {
        SetStatus(QString::fromUtf8(kLinkNotInitialisedText));
        return;
    }
    PrectiOkno(Config);
    if (OknoAccepted()) ZapisData(Config);
}

void ConfigDialog::Button2Click() {
    if (Data == nullptr || transferRunning_) return;
    if (!Data->LinkUsable()) {
        SetStatus(QString::fromUtf8(kLinkNotInitialisedText));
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
    if (transferRunning_) {
        if (!pendingClose_) pendingClose_ = result;
        return;
    }
    QDialog::done(result);
}

bool ConfigDialog::ConfigRequest(const LinkSnapshot& link, uint8_t command, uint8_t address,
                                 uint8_t data, uint8_t& reply) {
    uint8_t b0 = 0, b1 = address, b2 = address, b3 = data, b4 = data, result = 0;
    ReplyBuffer buffer{};
    ModuleRequest(link.Kind, link.Handle, link.ModuleAddress, command, 0, b0, b1, b2, b3, b4,
                  result, buffer);
    if (result != kResultOk) {
        SetStatus(QStringLiteral(" ") + QString::fromStdString(LinkResultText(link.Kind, result)));
        return false;
    }
    reply = b3;
    return true;
}

void ConfigDialog::PrectiData(TModuleConfig& config) {
    if (Data == nullptr || !Data->LinkUsable() || transferRunning_) return;
    TransferScope scope(*this);
    const LinkSnapshot link{Data->Kind, Data->LinkHandle, Data->ModuleAddress};
    const std::size_t count = items_.size();

    SetStatus(ProgressText(kReadProgressText, 0, count));
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) {
            PauseBetweenRequests();
            // Nothing is gained by reading on into a dialog that is closing.
            if (pendingClose_) return;
        }
        const ConfigItem& item = items_[k];
        uint8_t value = 0;
        if (!ConfigRequest(link, ReadConfig, item.Address, 0, value)) return;
        config.Bytes.at(item.Byte) = value;
        SetStatus(ProgressText(kReadProgressText, k + 1, count));
    }
    SetStatus(QString::fromUtf8(kReadDoneText));
}

void ConfigDialog::ZapisData(TModuleConfig config) {
    if (Data == nullptr || !Data->LinkUsable() || transferRunning_) return;
    // A write is carried to its end even when the dialog is asked to close meanwhile, so
    // the module is not left with only part of the new configuration.
    TransferScope scope(*this);
    const LinkSnapshot link{Data->Kind, Data->LinkHandle, Data->ModuleAddress};
    const std::size_t count = items_.size();

    SetStatus(ProgressText(kWriteProgressText, 0, count));
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) PauseBetweenRequests();
        const ConfigItem& item = items_[k];
        const uint8_t value = config.Bytes.at(item.Byte);
        uint8_t ignored = 0;
        if (!ConfigRequest(link, WriteConfig, item.Address, value, ignored)) return;
        PauseBetweenRequests();
        uint8_t readBack = 0;
        if (!ConfigRequest(link, ReadConfig, item.Address, 0, readBack)) return;
        if (readBack != value) {
            SetStatus(QString::fromUtf8(kWriteMismatchText));
            return;
        }
        SetStatus(ProgressText(kWriteProgressText, k + 1, count));
    }
    SetStatus(QString::fromUtf8(kWriteDoneText));
}
