#include "studio/ConfigPage.h"

#include <QBrush>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/LocalTime.h"
#include "platform/SaveTarget.h"
#include "service/BackupFile.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"
#include "studio/BackupFileReading.h"

namespace studio {

ConfigPage::ConfigPage(StudioLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("ConfigPage"));
    const std::vector<rqlink::ConfigSetting>& settings = rqlink::ConfigSettings();
    Table = new QTableWidget(static_cast<int>(settings.size()), ColumnCount, this);
    Table->setObjectName(QStringLiteral("Settings"));
    Table->setHorizontalHeaderLabels({QStringLiteral("≠"), QStringLiteral("Nastavení"),
                                      QStringLiteral("Modul"), QStringLiteral("Soubor"),
                                      QStringLiteral("Význam")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(settings.size()); ++row) {
        for (int column = 0; column < ColumnCount; ++column)
            Table->setItem(row, column, new QTableWidgetItem);
        Table->item(row, KeyColumn)->setText(QString::fromStdString(settings[row].Key));
        // In the user's language from rq270ctl's catalogue, as the commissioning report has
        // them (English where no catalogue is bound).
        Table->item(row, MeaningColumn)->setText(QString::fromUtf8(ctl::Tr(settings[row].Meaning)));
    }
    auto* tableLabel = new QLabel(QStringLiteral("Nastavení modu&lu"), this);
    tableLabel->setBuddy(Table);

    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ReadButton = button(QStringLiteral("&Načíst z modulu"), "ReadConfig");
    BackupButton = button(QStringLiteral("&Zálohovat do souboru…"), "Backup");
    OpenButton = button(QStringLiteral("&Otevřít soubor k porovnání…"), "OpenFile");
    RestoreButton = button(QStringLiteral("O&bnovit ze souboru"), "Restore");
    StopButton = button(QStringLiteral("&Přerušit"), "StopRestore");
    connect(ReadButton, &QPushButton::clicked, this, &ConfigPage::ReadModule);
    connect(BackupButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Záloha nastavení"), QString(),
            QStringLiteral("Záloha RQ-270 (*.rq270);;Všechny soubory (*)"));
        if (!path.isEmpty()) Backup(path);
    });
    connect(OpenButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Soubor k porovnání a obnově"), QString(),
            QStringLiteral("Záloha RQ-270 (*.rq270);;Všechny soubory (*)"));
        if (!path.isEmpty()) LoadFile(path);
    });
    connect(RestoreButton, &QPushButton::clicked, this, &ConfigPage::Restore);
    connect(StopButton, &QPushButton::clicked, this, &ConfigPage::StopRestore);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ReadButton, BackupButton, OpenButton, RestoreButton, StopButton})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* valueLabel = new QLabel(QStringLiteral("&Hodnota vybraného nastavení:"), this);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("Value"));
    valueLabel->setBuddy(ValueEdit);
    SetButton = button(QStringLiteral("Zapsat a o&věřit"), "SetValue");
    connect(SetButton, &QPushButton::clicked, this, [this] { SetSelected(ValueEdit->text()); });
    connect(ValueEdit, &QLineEdit::returnPressed, this, [this] { SetSelected(ValueEdit->text()); });
    connect(Table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && module_) ValueEdit->setText(Table->item(row, ModuleColumn)->text());
    });
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(valueLabel);
    setRow->addWidget(ValueEdit, 1);
    setRow->addWidget(SetButton);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 1);
    Progress->setValue(0);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("State"));
    StateLabel->setWordWrap(true);
    StateLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(tableLabel);
    layout->addWidget(Table, 1);
    layout->addLayout(setRow);
    layout->addWidget(Progress);
    layout->addWidget(StateLabel);

    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::ConfigRead, this, &ConfigPage::Arrived);
    connect(worker, &LinkWorker::ConfigWritten, this, &ConfigPage::Written);
    connect(worker, &LinkWorker::TransferProgress, this, [this](int done, int count) {
        if (!busy_) return;
        Progress->setRange(0, count);
        Progress->setValue(done);
    });
    connect(worker, &LinkWorker::Opened, this, [this](const LinkState& state) {
        linkOpen_ = true;
        state_ = state;
        ShowState();
    });
    const auto gone = [this] {
        linkOpen_ = false;
        ShowState();
    };
    connect(worker, &LinkWorker::Closed, this, gone);
    connect(worker, &LinkWorker::OpenFailed, this, gone);
    ShowTable();
    ShowState();
}

void ConfigPage::Say(const QString& text) {
    StateLabel->setText(text);
}

void ConfigPage::ReadModule() {
    afterText_.clear();
    Read(Pending::Read);
}

void ConfigPage::Read(Pending why) {
    if (!linkOpen_) return Say(QStringLiteral("Modul není připojen"));
    busy_ = true;
    pending_ = why;
    Progress->setValue(0);
    ShowState();
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    link_.Post([addresses](LinkWorker& worker) { worker.ReadConfig(addresses); });
}

void ConfigPage::Backup(const QString& path) {
    afterText_.clear();
    backupPath_ = path;
    Read(Pending::Backup);
}

bool ConfigPage::LoadFile(const QString& path) {
    QString error;
    rqlink::ConfigImage image{};
    if (!ReadBackupFile(path, image, error)) {
        Say(QStringLiteral("Soubor %1 nelze použít: %2").arg(path, error));
        return false;
    }
    file_ = image;
    filePath_ = path;
    ShowTable();
    ShowState();
    Say(QStringLiteral("Soubor %1 načten; rozdílných nastavení: %2")
            .arg(path)
            .arg(module_ ? static_cast<int>(DifferingKeys().size()) : 0));
    return true;
}

void ConfigPage::Restore() {
    if (!file_ || !linkOpen_ || busy_) return;
    busy_ = true;
    pending_ = Pending::Restore;
    Progress->setValue(0);
    ShowState();
    const rqlink::ConfigImage image = *file_;
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    Say(QStringLiteral("Obnovuje se ze souboru %1…").arg(filePath_));
    link_.Post([image, addresses](LinkWorker& worker) { worker.WriteConfig(image, addresses); });
}

void ConfigPage::StopRestore() {
    // The worker is in the transfer's loop: the flag is read between items.
    if (busy_) link_.Worker()->StopTransfer();
}

void ConfigPage::SetSelected(const QString& text) {
    const int row = Table->currentRow();
    if (row < 0 || !module_ || !linkOpen_ || busy_) return;
    const rqlink::ConfigSetting& setting = rqlink::ConfigSettings().at(row);
    rqlink::ConfigImage image = *module_;
    std::string error;
    if (!rqlink::SetSettingText(setting, text.trimmed().toStdString(), image, error)) {
        Say(QStringLiteral("%1=%2: %3")
                .arg(QString::fromStdString(setting.Key), text, QString::fromStdString(error)));
        return;
    }
    busy_ = true;
    pending_ = Pending::Set;
    ShowState();
    const std::vector<uint8_t> addresses = rqlink::SettingAddresses(setting);
    Say(QStringLiteral("Zapisuje se %1…").arg(QString::fromStdString(setting.Key)));
    link_.Post([image, addresses](LinkWorker& worker) { worker.WriteConfig(image, addresses); });
}

void ConfigPage::Arrived(const rqlink::ConfigImage& image, bool ok, const QString& text) {
    const Pending why = pending_;
    busy_ = false;
    pending_ = Pending::None;
    if (!ok) {
        // After a write that did not finish, how far it got stays in view.
        Say(afterText_.isEmpty()
                ? text
                : afterText_ + QStringLiteral("; modul poté nelze přečíst: ") + text);
        afterText_.clear();
        ShowState();
        return;
    }
    module_ = image;
    ShowTable();
    ShowState();
    QString said = afterText_.isEmpty() ? text : afterText_;
    afterText_.clear();
    if (why == Pending::Backup) {
        ctl::BackupHeader header;
        header.Identity = state_.Identity.toStdString();
        header.Date = platform::IsoTimeNow();
        header.Address = static_cast<uint8_t>(state_.Address);
        header.BaudRate = state_.BaudRate;
        // A file the user picked in the dialog, which asked before replacing one: replaced,
        // through the user's own links only, as rq270ctl's config backup --force.
        platform::SaveProblem problem;
        if (platform::SaveUserFile(backupPath_.toStdString(), ctl::BackupText(header, image), true,
                                   problem)) {
            said = QStringLiteral("Záloha uložena do %1").arg(backupPath_);
        } else {
            said = QStringLiteral("Zálohu nelze uložit: %1")
                       .arg(QString::fromStdString(ctl::SaveProblemText(problem)));
        }
    }
    if (file_) said += QStringLiteral("; rozdílných nastavení: %1").arg(DifferingKeys().size());
    Say(said);
    emit Finished();
}

void ConfigPage::Written(bool ok, const QString& text) {
    if (pending_ != Pending::Restore && pending_ != Pending::Set) return;
    // What the module now holds is read again either way, so the table shows it.
    afterText_ = ok ? text : QStringLiteral("Nedokončeno: ") + text;
    busy_ = false;
    Read(Pending::Read);
}

std::vector<std::string> ConfigPage::DifferingKeys() const {
    std::vector<std::string> keys;
    if (!module_ || !file_) return keys;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
        if (!rqlink::SettingEqual(s, *module_, *file_)) keys.push_back(s.Key);
    return keys;
}

void ConfigPage::ShowTable() {
    const std::vector<rqlink::ConfigSetting>& settings = rqlink::ConfigSettings();
    const QPalette& pal = palette();
    // The marked rows in the palette's highlight, softened, so light and dark both read.
    QColor marked = pal.color(QPalette::Highlight);
    marked.setAlpha(70);
    for (int row = 0; row < static_cast<int>(settings.size()); ++row) {
        const rqlink::ConfigSetting& s = settings[row];
        Table->item(row, ModuleColumn)
            ->setText(module_ ? QString::fromStdString(rqlink::SettingText(s, *module_))
                              : QString());
        Table->item(row, FileColumn)
            ->setText(file_ ? QString::fromStdString(rqlink::SettingText(s, *file_)) : QString());
        const bool differs = module_ && file_ && !rqlink::SettingEqual(s, *module_, *file_);
        Table->item(row, DiffColumn)->setText(differs ? QStringLiteral("≠") : QString());
        for (int column = 0; column < ColumnCount; ++column) {
            Table->item(row, column)->setBackground(differs ? QBrush(marked) : QBrush());
            QFont font = Table->item(row, column)->font();
            font.setBold(differs);
            Table->item(row, column)->setFont(font);
        }
    }
}

void ConfigPage::ShowState() {
    ReadButton->setEnabled(linkOpen_ && !busy_);
    BackupButton->setEnabled(linkOpen_ && !busy_);
    OpenButton->setEnabled(!busy_);
    RestoreButton->setEnabled(linkOpen_ && !busy_ && file_.has_value());
    StopButton->setEnabled(busy_ && pending_ == Pending::Restore);
    SetButton->setEnabled(linkOpen_ && !busy_ && module_.has_value());
    ValueEdit->setEnabled(module_.has_value());
}

}  // namespace studio
