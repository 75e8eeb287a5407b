/*
 * Turns the controls' values into a ScanPlan, posts it to the link's worker and fills the table
 * from the worker's signals. Start raises scanning_ and only the worker's ScanFinished lowers it,
 * so a cancel is just a request and the controls stay locked until the worker reports the end.
 * Start, Cancel and ChooseRow test that flag, and ShowState has to follow each change of it. A
 * chosen row leaves as the ConnectTo signal; the page opens no link itself.
 */
#include "studio/ScanPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "studio/StudioWindow.h"

namespace studio {

ScanPage::ScanPage(StudioLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("ScanPage"));
    SetDefaults(&settings_);

    InterfaceLabel = new QLabel(this);
    InterfaceLabel->setObjectName(QStringLiteral("Interface"));
    auto* range = new QHBoxLayout;
    auto* firstLabel = new QLabel(QStringLiteral("&Adresy od"), this);
    FirstSpin = new QSpinBox(this);
    FirstSpin->setObjectName(QStringLiteral("First"));
    FirstSpin->setRange(0, 255);
    firstLabel->setBuddy(FirstSpin);
    auto* lastLabel = new QLabel(QStringLiteral("&do"), this);
    LastSpin = new QSpinBox(this);
    LastSpin->setObjectName(QStringLiteral("Last"));
    LastSpin->setRange(0, 255);
    LastSpin->setValue(255);
    lastLabel->setBuddy(LastSpin);
    auto* waitLabel = new QLabel(QStringLiteral("Čekání na &odpověď"), this);
    WaitSpin = new QSpinBox(this);
    WaitSpin->setObjectName(QStringLiteral("Wait"));
    WaitSpin->setRange(0, 10000);
    WaitSpin->setSuffix(QStringLiteral(" ms"));
    // The special text is shown in place of the minimum, 0, which Start hands on as a WaitMs of 0.
    WaitSpin->setSpecialValueText(QStringLiteral("podle rychlosti"));
    waitLabel->setBuddy(WaitSpin);
    range->addWidget(firstLabel);
    range->addWidget(FirstSpin);
    range->addWidget(lastLabel);
    range->addWidget(LastSpin);
    range->addSpacing(16);
    range->addWidget(waitLabel);
    range->addWidget(WaitSpin);
    range->addStretch();

    auto* speeds = new QGroupBox(QStringLiteral("R&ychlosti"), this);
    auto* speedRow = new QHBoxLayout(speeds);
    for (uint8_t code = 0; code < kBaudCodeCount; ++code) {
        auto* box = new QCheckBox(QStringLiteral("%1").arg(BaudCodeToRate(code)), speeds);
        box->setObjectName(QStringLiteral("Speed%1").arg(BaudCodeToRate(code)));
        SpeedBoxes[code] = box;
        speedRow->addWidget(box);
    }
    // The digits 1-9 pick the speeds from the lowest.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        SpeedBoxes[code]->setText(
            QStringLiteral("&%1 %2 Bd").arg(code + 1).arg(BaudCodeToRate(code)));

    auto* buttons = new QHBoxLayout;
    StartButton = new QPushButton(QStringLiteral("&Hledat"), this);
    StartButton->setObjectName(QStringLiteral("StartScan"));
    connect(StartButton, &QPushButton::clicked, this, &ScanPage::Start);
    CancelButton = new QPushButton(QStringLiteral("&Přerušit"), this);
    CancelButton->setObjectName(QStringLiteral("CancelScan"));
    connect(CancelButton, &QPushButton::clicked, this, &ScanPage::Cancel);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // A range of 0 to 0 would turn the bar into a busy indicator, so the idle page uses 0 to 1.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressText"));
    buttons->addWidget(StartButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(Progress, 1);

    Found = new QTableWidget(0, 3, this);
    Found->setObjectName(QStringLiteral("Found"));
    Found->setHorizontalHeaderLabels(
        {QStringLiteral("Adresa"), QStringLiteral("Rychlost"), QStringLiteral("Modul")});
    Found->verticalHeader()->hide();
    Found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Found->setSelectionBehavior(QAbstractItemView::SelectRows);
    Found->setSelectionMode(QAbstractItemView::SingleSelection);
    Found->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Found->setToolTip(QStringLiteral("Dvojklik nebo Enter připojí vybraný modul"));
    connect(Found, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ChooseRow(row); });
    connect(Found, &QTableWidget::cellActivated, this, [this](int row, int) { ChooseRow(row); });
    auto* foundLabel = new QLabel(QStringLiteral("&Nalezené moduly"), this);
    foundLabel->setBuddy(Found);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InterfaceLabel);
    layout->addLayout(range);
    layout->addWidget(speeds);
    layout->addLayout(buttons);
    layout->addWidget(ProgressLabel);
    layout->addWidget(foundLabel);
    layout->addWidget(Found, 1);

    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::ScanProgress, this, &ScanPage::Progressed);
    connect(worker, &LinkWorker::ScanFound, this, &ScanPage::FoundOne);
    connect(worker, &LinkWorker::ScanFinished, this, &ScanPage::Finished);
    ShowState();
}

// The window calls this when it connects, so the ticks are then set afresh over the user's own. A
// scan under way is not affected, since its plan holds a copy of the settings.
void ScanPage::SetInterface(const TData& settings) {
    settings_ = settings;
    InterfaceLabel->setText(StudioWindow::Describe(settings));
    // On a serial line any speed may be the module's; a LAN converter carries its own.
    for (uint8_t code = 0; code < kBaudCodeCount; ++code) {
        // With a LAN converter only the box equal to BaudRate is ticked; a rate that matches no
        // code leaves all boxes empty, and Start then asks for a speed.
        SpeedBoxes[code]->setChecked(settings.Kind != ikLanConverter ||
                                     BaudCodeToRate(code) == settings.BaudRate);
    }
}

void ScanPage::Start() {
    if (scanning_) return;
    ScanPlan plan;
    plan.Link = settings_;
    // The bounds may be entered in either order: 40 and 10 scan 10 to 40. The spin boxes' range of
    // 0 to 255 keeps the casts lossless.
    plan.First = static_cast<uint8_t>(std::min(FirstSpin->value(), LastSpin->value()));
    plan.Last = static_cast<uint8_t>(std::max(FirstSpin->value(), LastSpin->value()));
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        if (SpeedBoxes[code]->isChecked()) plan.Rates.push_back(BaudCodeToRate(code));
    // Leaves before the table or scanning_ is touched, so the last scan's rows stay.
    if (plan.Rates.empty()) {
        ProgressLabel->setText(QStringLiteral("Vyberte alespoň jednu rychlost"));
        return;
    }
    plan.WaitMs = static_cast<uint32_t>(WaitSpin->value());
    Found->setRowCount(0);
    // One step for each address at each speed, both ends counted: 10 to 40 at three speeds is 31 *
    // 3 = 93. The uint8_t bounds are promoted to int, so 0 to 255 gives 256 and does not wrap to
    // 0.
    Progress->setRange(0, (plan.Last - plan.First + 1) * static_cast<int>(plan.Rates.size()));
    Progress->setValue(0);
    scanning_ = true;
    ProgressLabel->setText(QStringLiteral("Hledá se…"));
    ShowState();
    // On this signal the window notes whether its link is open, to reopen it after the scan, so it
    // goes out before the worker gets the plan.
    emit Started();
    link_.Post([plan](LinkWorker& worker) { worker.StartScan(plan); });
}

void ScanPage::Cancel() {
    if (!scanning_) return;
    link_.Post([](LinkWorker& worker) { worker.CancelScan(); });
}

void ScanPage::Progressed(int done, int total, const QString& where) {
    // The worker's total replaces the one Start worked out. The range is set first because
    // QProgressBar ignores a value outside it.
    Progress->setRange(0, total);
    Progress->setValue(done);
    if (!where.isEmpty()) ProgressLabel->setText(QStringLiteral("Hledá se: ") + where);
}

// The numbers are kept under Qt::UserRole beside the shown text, so ChooseRow reads back 9600
// without parsing "9600 Bd".
void ScanPage::FoundOne(int address, uint32_t rate, const QString& identity) {
    const int row = Found->rowCount();
    Found->insertRow(row);
    Found->setItem(row, 0, new QTableWidgetItem(QString::number(address)));
    Found->setItem(row, 1, new QTableWidgetItem(QStringLiteral("%1 Bd").arg(rate)));
    Found->setItem(row, 2, new QTableWidgetItem(identity));
    Found->item(row, 0)->setData(Qt::UserRole, address);
    Found->item(row, 1)->setData(Qt::UserRole, rate);
    // Only the first find is selected here; later ones leave the user's selection alone.
    if (row == 0) Found->selectRow(0);
}

void ScanPage::Finished(const QString& text, bool) {
    scanning_ = false;
    ProgressLabel->setText(text);
    ShowState();
}

void ScanPage::ChooseRow(int row) {
    if (row < 0 || row >= Found->rowCount() || scanning_) return;
    emit ConnectTo(Found->item(row, 0)->data(Qt::UserRole).toInt(),
                   Found->item(row, 1)->data(Qt::UserRole).toUInt());
}

// The table stays enabled, so the rows found can be looked through during a scan; ChooseRow
// refuses them until it ends.
void ScanPage::ShowState() {
    StartButton->setEnabled(!scanning_);
    CancelButton->setEnabled(scanning_);
    FirstSpin->setEnabled(!scanning_);
    LastSpin->setEnabled(!scanning_);
    WaitSpin->setEnabled(!scanning_);
    for (QCheckBox* box : SpeedBoxes) box->setEnabled(!scanning_);
}

}  // namespace studio
