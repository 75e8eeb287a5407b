/*
 * Shows the module's settings beside those of a loaded file and starts reads, backups, restores
 * and single writes on the link's thread. A start sets busy_ and pending_ and posts a job; the
 * worker's signals end it in Arrived or Written, which look at pending_ to know what it was for. A
 * write is followed by a read while the link is open, and afterText_ carries the write's outcome
 * across that read. The table is drawn from module_ with known_ on one side and file_ on the
 * other, so ShowTable and ShowState must follow a change of these.
 */
#include "studio/ConfigPage.h"

#include <QBrush>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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
#include "studio/ByteCount.h"

namespace studio {

// Rows stand in the order of ConfigSettings, and SetSelected and the cell handler use a row number
// as an index into that list. Sorting the table would break this match.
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
    // QTableWidget::item gives null for a cell never filled, so every cell gets its item here;
    // ShowTable later changes the items in place without a check.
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
        // A name typed without a suffix gets that of rq270ctl's backups; the dialog asks
        // before replacing the file so named.
        QFileDialog dialog(this, QStringLiteral("Záloha nastavení"), QString(), BackupSaveFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(BackupFileSuffix());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            Backup(dialog.selectedFiles().first());
    });
    // A cancelled dialog gives an empty path, and the file loaded before then stays.
    connect(OpenButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Soubor k porovnání a obnově"), QString(), BackupOpenFilter());
        if (!path.isEmpty()) LoadFile(path);
    });
    connect(RestoreButton, &QPushButton::clicked, this, &ConfigPage::AskRestore);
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
    // Only the button writes: Return in the field presses nothing.
    connect(SetButton, &QPushButton::clicked, this, [this] { SetSelected(ValueEdit->text()); });
    // Moving to a row offers the module's value for editing. An unknown one gives an empty field,
    // so that the table's word for unknown is not taken for a value. The row is -1 when no cell is
    // current. A read does not touch the field, so text being typed outlasts it.
    connect(Table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row < 0 || !module_) return;
        const rqlink::ConfigSetting& setting = rqlink::ConfigSettings().at(row);
        ValueEdit->setText(Known(setting) ? Table->item(row, ModuleColumn)->text() : QString());
    });
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(valueLabel);
    setRow->addWidget(ValueEdit, 1);
    setRow->addWidget(SetButton);

    // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would give Qt's moving busy
    // indicator instead.
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Progress->setFormat(QString());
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

    // The worker emits from the link's thread, so these calls are queued to the page's own thread
    // and may touch widgets. Queued calls keep their order: progress emitted before the end of a
    // read has set readDone_ by the time Arrived uses it.
    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::ConfigRead, this, &ConfigPage::Arrived);
    connect(worker, &LinkWorker::ConfigWritten, this, &ConfigPage::Written);
    connect(worker, &LinkWorker::TransferProgress, this, [this](int done, int count) {
        if (!busy_) return;
        if (pending_ == Pending::Read || pending_ == Pending::Backup || pending_ == Pending::Check)
            readDone_ = done;
        // After a write the bar keeps the bytes written and verified.
        if (pending_ != Pending::Check) ShowProgress(done, count);
    });
    ShowTable();
    ShowState();
}

// The state is kept for later: AskRestore names the module from it and Arrived puts it in the
// header of a backup. No read is started here.
void ConfigPage::LinkOpened(const LinkState& state) {
    linkOpen_ = true;
    state_ = state;
    ShowState();
}

// A transfer under way keeps busy_ and pending_ until its own end signal comes; Written then sees
// linkOpen_ false and does not try to read back.
void ConfigPage::LinkGone() {
    linkOpen_ = false;
    ShowState();
}

void ConfigPage::Say(const QString& text) {
    StateLabel->setText(text);
}

// A text left in afterText_ would be shown by Arrived in place of this read's own, so it is
// emptied first.
void ConfigPage::ReadModule() {
    afterText_.clear();
    Read(Pending::Read);
}

// The common start of a plain read, a backup and the check after a write; `why` decides what
// Arrived does at the end. It replaces pending_ and readDone_ without looking at busy_, so it is
// to be called with no transfer under way.
void ConfigPage::Read(Pending why) {
    if (!linkOpen_) return Say(QStringLiteral("Modul není připojen"));
    busy_ = true;
    pending_ = why;
    // Zeroed before the job is posted: a read that fails before its first progress signal then
    // leaves no byte marked as known.
    readDone_ = 0;
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    if (why != Pending::Check) ShowProgress(0, static_cast<int>(addresses.size()));
    ShowState();
    // The job runs after this function has returned, so it takes the addresses by value.
    link_.Post([addresses](LinkWorker& worker) { worker.ReadConfig(addresses); });
}

// Only the path is kept here. Arrived writes the file once the read has fully succeeded, so a
// failed read leaves an existing file at that path as it was.
void ConfigPage::Backup(const QString& path) {
    afterText_.clear();
    backupPath_ = path;
    Read(Pending::Backup);
}

// The file is read into a local image, and file_ and filePath_ change together only on success. A
// rejected file leaves the earlier one loaded and ready to restore.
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

// Puts the question and returns at once; the answer comes through the box's finished signal.
// Restore tests the same conditions again, because the link may go while the question stands open.
void ConfigPage::AskRestore() {
    if (!file_ || !linkOpen_ || busy_) return;
    const int count = static_cast<int>(rqlink::ConfigSettings().size());
    const std::vector<std::string> differing = DifferingKeys();
    const int unknown = static_cast<int>(UnknownKeys().size());
    QString change;
    if (!module_) {
        change = QStringLiteral(
                     "Modul zatím nebyl přečten: kolik z %1 nastavení se změní, nelze "
                     "říct.")
                     .arg(count);
    } else {
        // DifferingKeys leaves out settings whose module value is unknown, so the unknown ones are
        // told separately. With 3 differing and 2 unknown the text names the 3 keys and then adds
        // that 2 more cannot be judged.
        QStringList keys;
        for (const std::string& key : differing) keys << QString::fromStdString(key);
        change = differing.empty()
                     ? QStringLiteral(
                           "Podle posledního čtení modulu se nezmění žádné z %1 "
                           "nastavení.")
                           .arg(count)
                     : QStringLiteral(
                           "Podle posledního čtení modulu se změní %1 z %2 nastavení: "
                           "%3.")
                           .arg(differing.size())
                           .arg(count)
                           .arg(keys.join(QStringLiteral(", ")));
        if (unknown > 0)
            change += QStringLiteral(" U %1 nastavení není hodnota v modulu známa.").arg(unknown);
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Obnovit ze souboru"),
        QStringLiteral("Přepsat nastavení modulu %1 na adrese %2 nastavením ze souboru %3?")
            .arg(state_.Identity)
            .arg(state_.Address)
            .arg(filePath_),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RestoreQuestion"));
    // Without this the box guesses the format, and an identity or path that looks like markup
    // would be rendered instead of shown as it is.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        change + QStringLiteral(" Každý bajt se zapíše a ověří; co modul držel, se přepíše."));
    QPushButton* write = box->addButton(QStringLiteral("&Obnovit"), QMessageBox::AcceptRole);
    write->setObjectName(QStringLiteral("RestoreYes"));
    QPushButton* cancel = box->addButton(QStringLiteral("&Zrušit"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("RestoreNo"));
    // Return as Escape: only the choice of "Obnovit" writes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The deletion waits for the event loop, so the finished handler can still ask the box which
    // button was clicked.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The file asked about is the one restored, whatever is opened meanwhile.
    const QString asked = filePath_;
    // Buttons added by text have no standard result code, so the clicked button itself is
    // compared.
    connect(box, &QMessageBox::finished, this, [this, box, write, asked] {
        if (box->clickedButton() == write && asked == filePath_) Restore();
    });
    box->open();
}

// Writes the addresses of all settings, those already equal to the file included. pending_ is set
// before the two Show calls, since ShowProgress takes its wording from it and ShowState enables
// the stop button by it.
void ConfigPage::Restore() {
    if (!file_ || !linkOpen_ || busy_) return;
    busy_ = true;
    pending_ = Pending::Restore;
    // The job works on its own copy on the link's thread, so loading another file does not change
    // what is being written.
    const rqlink::ConfigImage image = *file_;
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    ShowProgress(0, static_cast<int>(addresses.size()));
    ShowState();
    Say(QStringLiteral("Obnovuje se ze souboru %1…").arg(filePath_));
    link_.Post([image, addresses](LinkWorker& worker) { worker.WriteConfig(image, addresses); });
}

// Called directly and not posted: a posted job would wait in turn behind the very transfer it
// should end. busy_ stays set until the worker reports the end.
void ConfigPage::StopRestore() {
    // The worker is in the transfer's loop: the flag is read between items.
    if (busy_) link_.Worker()->StopTransfer();
}

// Changes one setting in a copy of the module's image and sends only that setting's addresses, so
// the other bytes of the module are not written.
void ConfigPage::SetSelected(const QString& text) {
    const int row = Table->currentRow();
    if (row < 0 || !module_ || !linkOpen_ || busy_) return;
    const rqlink::ConfigSetting& setting = rqlink::ConfigSettings().at(row);
    // A byte shared with another setting is written whole: from a value known only.
    if (!Known(setting))
        return Say(QStringLiteral("%1: hodnota v modulu není známa; nejdřív načtěte modul")
                       .arg(QString::fromStdString(setting.Key)));
    // module_ stays as it was read until the check read replaces it, so a refused text or a failed
    // write never shows as the module's value.
    rqlink::ConfigImage image = *module_;
    std::string error;
    if (!rqlink::SetSettingText(setting, text.trimmed().toStdString(), image, error)) {
        // The three-argument arg fills all places in one pass. With chained calls a typed %2 or %3
        // would itself be replaced.
        Say(QStringLiteral("%1=%2: %3")
                .arg(QString::fromStdString(setting.Key), text, QString::fromStdString(error)));
        return;
    }
    busy_ = true;
    pending_ = Pending::Set;
    const std::vector<uint8_t> addresses = rqlink::SettingAddresses(setting);
    ShowProgress(0, static_cast<int>(addresses.size()));
    ShowState();
    Say(QStringLiteral("Zapisuje se %1…").arg(QString::fromStdString(setting.Key)));
    link_.Post([image, addresses](LinkWorker& worker) { worker.WriteConfig(image, addresses); });
}

// Ends every kind of read. `why` is taken before pending_ is reset, since the backup branch
// further down still needs it.
void ConfigPage::Arrived(const rqlink::ConfigImage& image, bool ok, const QString& text) {
    const Pending why = pending_;
    busy_ = false;
    pending_ = Pending::None;
    // What this read got is what the table shows; the bytes it could not read are unknown,
    // never the values of an earlier read.
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    // A failed read is known as far as its progress got, in the order of the address list. With 33
    // addresses and readDone_ at 16, the first 16 are marked known and the other 17 stay unknown.
    const std::size_t got = ok ? addresses.size() : static_cast<std::size_t>(readDone_);
    known_.fill(false);
    for (std::size_t k = 0; k < got && k < addresses.size(); ++k) known_.at(addresses[k]) = true;
    // The image is taken whole even after a partial read, so a value from module_ may be used only
    // where Known says yes.
    module_ = image;
    // A failed read ends in this branch: no backup is written and Finished is not emitted.
    if (!ok) {
        ShowTable();
        // After a write that did not finish, how far it got stays in view.
        Say(afterText_.isEmpty()
                ? text
                : afterText_ + QStringLiteral("; modul poté nelze přečíst: ") + text +
                      QStringLiteral("; co nešlo přečíst, je v tabulce neznámé"));
        afterText_.clear();
        ShowState();
        return;
    }
    ShowTable();
    ShowState();
    // After a write, its outcome is what the user waits for, so it takes the place of the check
    // read's own text.
    QString said = afterText_.isEmpty() ? text : afterText_;
    afterText_.clear();
    if (why == Pending::Backup) {
        ctl::BackupHeader header;
        header.Identity = state_.Identity.toStdString();
        header.Date = platform::IsoTimeNow();
        header.Address = static_cast<uint8_t>(state_.Address);
        header.BaudRate = state_.BaudRate;
        header.SavedBy = "rq270-studio";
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
    // Counted after module_ and known_ were replaced, so the number describes the module as just
    // read, after a restore too.
    if (file_) said += QStringLiteral("; rozdílných nastavení: %1").arg(DifferingKeys().size());
    Say(said);
    // Reached after a complete read whether or not the backup could be saved; the label tells
    // which.
    emit Finished();
}

// Ends the writing half of a restore or a single set and starts the check read. Ends that arrive
// while no write of this page is pending are ignored.
void ConfigPage::Written(bool ok, const QString& text) {
    if (pending_ != Pending::Restore && pending_ != Pending::Set) return;
    // What the module now holds is read again either way, so the table shows it.
    afterText_ = ok ? text : QStringLiteral("Nedokončeno: ") + text;
    busy_ = false;
    // Tested here and not left to Read, which would return on a closed link with pending_ still at
    // the write and its outcome never shown.
    if (!linkOpen_) {
        // Nothing can be read back: the module's values are unknown, the write's text stays.
        known_.fill(false);
        ShowTable();
        Say(afterText_ + QStringLiteral("; modul poté nelze přečíst: není připojen; co nešlo "
                                        "přečíst, je v tabulce neznámé"));
        afterText_.clear();
        pending_ = Pending::None;
        ShowState();
        return;
    }
    // Sets busy_ again before ShowState runs, so the buttons stay disabled between the write and
    // its check.
    Read(Pending::Check);
}

// An empty result does not prove that both sides agree: it also comes when the module was not read
// or no file is loaded. AskRestore therefore asks module_ first.
std::vector<std::string> ConfigPage::DifferingKeys() const {
    std::vector<std::string> keys;
    if (!module_ || !file_) return keys;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
        if (Known(s) && !rqlink::SettingEqual(s, *module_, *file_)) keys.push_back(s.Key);
    return keys;
}

// Before the first read the list is empty, not full: unknown means that a read was tried and did
// not get the value.
std::vector<std::string> ConfigPage::UnknownKeys() const {
    std::vector<std::string> keys;
    if (!module_) return keys;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
        if (!Known(s)) keys.push_back(s.Key);
    return keys;
}

// A setting counts as known only when each of its bytes was read. With one byte of two missing,
// the text would mix a read byte with one that was not.
bool ConfigPage::Known(const rqlink::ConfigSetting& setting) const {
    if (!module_) return false;
    for (const uint8_t a : rqlink::SettingAddresses(setting))
        if (!known_.at(a)) return false;
    return true;
}

// "zapsáno a ověřeno 16 z 33 bajtů" while writing, "přečteno …" while reading.
void ConfigPage::ShowProgress(int done, int count) {
    const bool writing = pending_ == Pending::Restore || pending_ == Pending::Set;
    // The range goes first, because QProgressBar ignores a value outside its current range: 16
    // would be dropped while the maximum is still 1.
    Progress->setRange(0, count);
    Progress->setValue(done);
    // %v and %m are left for the bar to fill with its value and maximum.
    Progress->setFormat((writing ? QStringLiteral("zapsáno a ověřeno %v z %m ")
                                 : QStringLiteral("přečteno %v z %m ")) +
                        BytesOf(count));
}

// Redraws each row from module_, known_ and file_. The module's cell has three states: empty
// before any read, the value when known, and the word for unknown when a read missed one of its
// bytes.
void ConfigPage::ShowTable() {
    const std::vector<rqlink::ConfigSetting>& settings = rqlink::ConfigSettings();
    const QPalette& pal = palette();
    // The marked rows in the palette's highlight, softened, so light and dark both read.
    QColor marked = pal.color(QPalette::Highlight);
    marked.setAlpha(70);
    for (int row = 0; row < static_cast<int>(settings.size()); ++row) {
        const rqlink::ConfigSetting& s = settings[row];
        const bool known = Known(s);
        const bool unknown = module_ && !known;
        QTableWidgetItem* held = Table->item(row, ModuleColumn);
        held->setText(known     ? QString::fromStdString(rqlink::SettingText(s, *module_))
                      : unknown ? QStringLiteral("neznámá")
                                : QString());
        held->setToolTip(unknown ? QStringLiteral("Hodnotu v modulu se nepodařilo přečíst")
                                 : QString());
        // Unknown in the palette's placeholder colour, readable in light and dark alike.
        held->setForeground(unknown ? QBrush(pal.color(QPalette::PlaceholderText)) : QBrush());
        Table->item(row, FileColumn)
            ->setText(file_ ? QString::fromStdString(rqlink::SettingText(s, *file_)) : QString());
        // Only a known value can differ. An unknown one beside a loaded file gets a question mark
        // and no highlight, so it is not mistaken for equal.
        const bool differs = known && file_ && !rqlink::SettingEqual(s, *module_, *file_);
        Table->item(row, DiffColumn)
            ->setText(differs            ? QStringLiteral("≠")
                      : unknown && file_ ? QStringLiteral("?")
                                         : QString());
        // The plain look is set as well as the marked one, since the items are reused and a row
        // that no longer differs must lose its highlight and bold.
        for (int column = 0; column < ColumnCount; ++column) {
            Table->item(row, column)->setBackground(differs ? QBrush(marked) : QBrush());
            QFont font = Table->item(row, column)->font();
            font.setBold(differs);
            font.setItalic(unknown && column == ModuleColumn);
            Table->item(row, column)->setFont(font);
        }
    }
}

// Holds the rules for what can be pressed, and is to be called after linkOpen_, busy_, pending_,
// file_ or module_ changes. Stop is offered during a restore alone and goes off again for the
// check read that follows. The value field stays open during a transfer; only its button waits.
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
