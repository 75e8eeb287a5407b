#include "studio/StudioWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "service/ModuleWrite.h"
#include "studio/ConfigPage.h"
#include "studio/DoctorDialog.h"
#include "studio/LinkDialog.h"
#include "studio/ModuleListPanel.h"
#include "studio/ModulePage.h"
#include "studio/ModuleSessions.h"
#include "studio/RecordingStart.h"
#include "studio/ReportDialog.h"
#include "studio/ScanPage.h"
#include "studio/StudioLanguage.h"
#include "studio/TrendPage.h"
#include "studio/VerifyPage.h"

namespace studio {

namespace {

QLabel* Panel(const char* name, QStatusBar* bar, int stretch = 0) {
    auto* label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(6, 0, 6, 0);
    bar->addPermanentWidget(label, stretch);
    return label;
}

}  // namespace

QString StudioWindow::Describe(const TData& settings) {
    QString where;
    switch (settings.Kind) {
        case ikStandardCom:
            where = QStringLiteral(", COM%1").arg(settings.ComPortNumber);
            break;
        case ikIsaCard:
            where =
                QStringLiteral(", báze %1h").arg(settings.IsaBaseAddress, 3, 16, QLatin1Char('0'));
            break;
        case ikLanConverter:
            where = QStringLiteral(", %1:%2")
                        .arg(QString::fromStdString(settings.IpAddress))
                        .arg(settings.UdpPort);
            break;
        default:
            break;
    }
    const QString kind = settings.Kind < kInterfaceKindCount
                             ? QString::fromUtf8(kInterfaceTitles[settings.Kind])
                             : QStringLiteral("?");
    return QStringLiteral("Rozhraní: %1%2 – adresa modulu %3, %4 Bd")
        .arg(kind, where)
        .arg(settings.ModuleAddress)
        .arg(settings.BaudRate);
}

StudioWindow::StudioWindow(const TData& settings, QSettings* layout, QWidget* parent)
    : QMainWindow(parent), settings_(settings), layout_(layout) {
    setObjectName(QStringLiteral("StudioWindow"));
    setWindowTitle(QStringLiteral("RQ-270 Studio"));

    QMenu* linkMenu = menuBar()->addMenu(QStringLiteral("&Spojení"));
    ChooseAction =
        linkMenu->addAction(QStringLiteral("&Připojit…"), this, &StudioWindow::ChooseLink);
    ChooseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    RetryAction =
        linkMenu->addAction(QStringLiteral("Připojit &znovu"), this, &StudioWindow::Retry);
    RetryAction->setShortcut(QKeySequence(Qt::Key_F5));
    DisconnectAction =
        linkMenu->addAction(QStringLiteral("&Odpojit"), this, &StudioWindow::Disconnect);
    OpenRecordingAction = AddOpenRecordingAction(*linkMenu, *this);
    SetUpModules(linkMenu);
    // Why a link does not come up belongs with the link.
    DoctorAction = linkMenu->addAction(QStringLiteral("&Diagnostika…"), this, [this] {
        DoctorDialog dialog(link_, settings_, state_.Open, this);
        dialog.Run();
        dialog.exec();
    });
    DoctorAction->setObjectName(QStringLiteral("DoctorAction"));
    linkMenu->addSeparator();
    QuitAction = linkMenu->addAction(QStringLiteral("&Konec"), this, &QWidget::close);
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* reportMenu = menuBar()->addMenu(QStringLiteral("P&rotokol"));
    ReportAction = reportMenu->addAction(QStringLiteral("&Protokol o uvedení do provozu…"), this,
                                         &StudioWindow::AskForReport);
    ReportAction->setObjectName(QStringLiteral("ReportAction"));
    ReportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    // The connection page: what the link is doing, and the retry on the user's word.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("LinkPage"));
    LinkMessage = new QLabel(page);
    LinkMessage->setObjectName(QStringLiteral("LinkMessage"));
    LinkMessage->setWordWrap(true);
    QFont bold = LinkMessage->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    LinkMessage->setFont(bold);
    LinkDescription = new QLabel(page);
    LinkDescription->setObjectName(QStringLiteral("LinkDescription"));
    LinkMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RetryButton = new QPushButton(QStringLiteral("Připojit &znovu"), page);
    RetryButton->setObjectName(QStringLiteral("RetryButton"));
    connect(RetryButton, &QPushButton::clicked, this, &StudioWindow::Retry);
    auto* choose = new QPushButton(QStringLiteral("Změnit &připojení…"), page);
    choose->setObjectName(QStringLiteral("ChooseButton"));
    connect(choose, &QPushButton::clicked, this, &StudioWindow::ChooseLink);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(LinkMessage);
    pageLayout->addWidget(LinkDescription);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RetryButton);
    buttons->addWidget(choose);
    buttons->addStretch();
    pageLayout->addLayout(buttons);
    Module = new ModulePage(link_, page);
    pageLayout->addWidget(Module, 1);

    Views = new QTabWidget(this);
    Views->setObjectName(QStringLiteral("Views"));
    Views->addTab(page, QStringLiteral("&Modul"));
    // The other pages are made once the first frame is painted (BuildPages); their tabs are
    // there from the start.
    for (const char* title : {"&Trend", "&Konfigurace", "Hl&edání"})
        Views->addTab(new QWidget(Views), QString::fromUtf8(title));
    connect(link_.Worker(), &LinkWorker::ScanFinished, this, [this] {
        if (!reopenAfterScan_) return;
        reopenAfterScan_ = false;
        // A window closed during the scan opens no link again.
        if (!closing_) Connect(settings_);
    });
    setCentralWidget(Views);

    QStatusBar* bar = statusBar();
    IdentityPanel = Panel("IdentityPanel", bar);
    AddressPanel = Panel("AddressPanel", bar);
    SpeedPanel = Panel("SpeedPanel", bar);
    HealthPanel = Panel("HealthPanel", bar, 1);

    LinkWorker* worker = link_.Worker();
    connect(worker, &LinkWorker::Opened, this, &StudioWindow::Opened);
    connect(worker, &LinkWorker::OpenFailed, this, &StudioWindow::OpenFailed);
    connect(worker, &LinkWorker::Closed, this, &StudioWindow::Closed);
    connect(worker, &LinkWorker::ReportMade, this, &StudioWindow::ReportMade);
    connect(worker, &LinkWorker::ReportProgress, this,
            [this](const QString& what, int done, int total) {
                if (ReportProgress == nullptr) return;
                ReportProgress->setLabelText(what);
                ReportProgress->setMaximum(std::max(total, 1));
                ReportProgress->setValue(std::min(done, std::max(total, 1)));
            });
    connect(worker, &LinkWorker::HealthChanged, this, &StudioWindow::ShowHealth);
    connect(worker, &LinkWorker::LinkLost, this, &StudioWindow::LinkLost);
    connect(worker, &LinkWorker::LinkAnswers, this, &StudioWindow::LinkAnswers);
    ShowHealth(QString::fromStdString(LinkHealth().Text()), false);
    ShowState();
    resize(1000, 700);
    RestoreLayout();
    RestoreSession();
    // A view the user picks is the one kept, linked or not.
    connect(Views, &QTabWidget::currentChanged, this, [this] { viewOnLink_ = -1; });
    Connect(settings_);
    // A window that is not painted soon (hidden, or a platform that paints late) links all
    // the same.
    QTimer::singleShot(500, this, &StudioWindow::AfterFirstPaint);
}

StudioWindow::~StudioWindow() {
    // Nothing the link says reaches the window or its pages while they go; the link then
    // ends its work (its own destructor), a report being gathered first stopped.
    link_.Worker()->StopReport();
    link_.Worker()->disconnect();
    delete Views;
    Views = nullptr;
}

void StudioWindow::RestoreLayout() {
    if (layout_ == nullptr) return;
    restoreGeometry(layout_->value(QStringLiteral("window/geometry")).toByteArray());
    restoreState(layout_->value(QStringLiteral("window/state")).toByteArray());
    // The page of the last session comes back once its module answers: a start without one
    // stays on the Modul page, which says why.
    const int view = layout_->value(QStringLiteral("window/view"), 0).toInt();
    Views->setCurrentIndex(0);
    if (view > 0 && view < Views->count()) viewOnLink_ = view;
}

void StudioWindow::SaveLayout() {
    if (layout_ == nullptr) return;
    layout_->setValue(QStringLiteral("window/geometry"), saveGeometry());
    layout_->setValue(QStringLiteral("window/state"), saveState());
    layout_->setValue(QStringLiteral("window/view"),
                      viewOnLink_ >= 0 ? viewOnLink_ : Views->currentIndex());
    KeepSession();
    layout_->sync();
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    // A write under way is the user's to stop, and the page then says how far it got; a
    // close would leave the module half written without a word.
    if (Config != nullptr && Config->Writing()) {
        event->ignore();
        Views->setCurrentWidget(Config);
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Zápis do modulu"),
            QStringLiteral("Do modulu se právě zapisuje. Počkejte, až zápis skončí, nebo ho "
                           "přerušte tlačítkem Přerušit (zapsané bajty jsou ověřené); pak okno "
                           "zavřete."),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("WritingNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // A report or a scan under way ends with the window: the report at its next step and
    // without a file, the scan after its probe under way. The link's thread finishes them
    // while the window goes.
    const bool scanning = Scan != nullptr && Scan->Scanning();
    if (reporting_ || scanning) {
        closing_ = true;
        link_.Worker()->StopReport();
        if (scanning) Scan->Cancel();
        if (ReportProgress != nullptr) ReportProgress->hide();
    }
    SaveLayout();
    QMainWindow::closeEvent(event);
}

void StudioWindow::Connect(const TData& settings) {
    SwitchSession(settings);
    settings_ = settings;
    LinkDescription->setText(Describe(settings));
    if (Scan != nullptr) Scan->SetInterface(settings);
    connecting_ = true;
    LinkMessage->setText(QStringLiteral("Probíhá inicializace připojení"));
    ShowState();
    if (!painted_) {
        openOnPaint_ = true;
        return;
    }
    PostOpen(settings);
}

void StudioWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // After the frame this paint belongs to.
    if (!painted_) QTimer::singleShot(0, this, &StudioWindow::AfterFirstPaint);
}

void StudioWindow::BuildPages() {
    if (Trend != nullptr) return;
    Trend = new TrendPage(link_, this);
    Config = new ConfigPage(link_, this);
    Scan = new ScanPage(link_, this);
    const int current = Views->currentIndex();
    int index = 1;
    for (QWidget* made : std::initializer_list<QWidget*>{Trend, Config, Scan}) {
        QWidget* stand = Views->widget(index);
        const QString title = Views->tabText(index);
        Views->removeTab(index);
        delete stand;
        Views->insertTab(index, made, title);
        ++index;
    }
    // A tab chosen before its page was made shows the page.
    Views->setCurrentIndex(current);
    // A scan takes the interface for its probes; the link it closed comes back after it.
    connect(Scan, &ScanPage::Started, this, [this] { reopenAfterScan_ = state_.Open; });
    connect(Scan, &ScanPage::Started, Modules, [this] { Modules->SetScanning(true); });
    connect(Scan, &ScanPage::ConnectTo, this, [this](int address, uint32_t rate) {
        TData chosen = settings_;
        chosen.ModuleAddress = static_cast<uint8_t>(address);
        chosen.BaudRate = rate;
        Views->setCurrentIndex(0);
        Connect(chosen);
    });
    Scan->SetInterface(settings_);
    RestoreSession();
    Views->addTab(new VerifyPage(link_, this), QStringLiteral("Ověření (&W)"));
}

void StudioWindow::AfterFirstPaint() {
    if (painted_) return;
    painted_ = true;
    BuildPages();
    if (openOnPaint_) {
        openOnPaint_ = false;
        PostOpen(settings_);
    }
    emit FirstPainted();
}

void StudioWindow::Disconnect() {
    link_.Post([](LinkWorker& worker) { worker.Close(); });
}

void StudioWindow::ChooseLink() {
    LinkDialog dialog(settings_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    TData chosen = settings_;
    QString error;
    if (dialog.Chosen(chosen, error)) Connect(chosen);
}

void StudioWindow::AskForReport() {
    if (!state_.Open || reporting_) return;
    ReportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    ReportJob job;
    QString error;
    if (dialog.Chosen(job, error)) MakeReport(job);
}

void StudioWindow::MakeReport(ReportJob job) {
    if (reporting_) return;
    // The report's texts come from rq270ctl's catalogue; its language is chosen here, on the
    // window's thread, before the link's thread draws with it.
    std::string error;
    languageNote_.clear();
    if (!report::UseLanguage(job.Language, error)) {
        job.Language = report::Language::English;
        report::UseLanguage(job.Language, error);
        languageNote_ = QStringLiteral(
            " Protokol je anglicky: české texty protokolu nejsou "
            "nainstalovány.");
    }
    reporting_ = true;
    ShowState();
    ReportProgress = new QProgressDialog(QStringLiteral("Čte se modul…"),
                                         QStringLiteral("&Přerušit"), 0, 1, this);
    ReportProgress->setObjectName(QStringLiteral("ReportProgress"));
    ReportProgress->setWindowTitle(QStringLiteral("Protokol o uvedení do provozu"));
    // Not modal: a modal dialog keeps the window's close from reaching it, and closing the
    // window ends the report. The views and the link's actions wait for it instead.
    ReportProgress->setWindowModality(Qt::NonModal);
    ReportProgress->setMinimumDuration(0);
    ReportProgress->setAutoClose(false);
    ReportProgress->setAutoReset(false);
    LinkWorker* worker = link_.Worker();
    connect(ReportProgress, &QProgressDialog::canceled, this, [worker] { worker->StopReport(); });
    ReportProgress->show();
    link_.Post([job](LinkWorker& w) { w.MakeReport(job); });
}

void StudioWindow::ReportMade(bool written, bool /*complete: the text says*/, const QString& text) {
    reporting_ = false;
    // A report in English leaves the studio's own texts Czech again.
    SpeakCzech();
    if (ReportProgress != nullptr) {
        ReportProgress->deleteLater();
        ReportProgress = nullptr;
    }
    LastReport = text + (written ? languageNote_ : QString());
    ShowState();
    if (closing_) {
        emit ReportFinished(written);
        return;
    }
    // Said where the user looks, whichever view is open; it waits for no answer.
    auto* box = new QMessageBox(written ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("Protokol o uvedení do provozu"), LastReport,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ReportNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit ReportFinished(written);
}

QString StudioWindow::ConnectedText() const {
    return QStringLiteral("Připojen modul %1 na adrese %2, %3 Bd")
        .arg(state_.Identity)
        .arg(state_.Address)
        .arg(state_.BaudRate);
}

void StudioWindow::Opened(const LinkState& state) {
    connecting_ = false;
    state_ = state;
    lost_ = false;
    LinkMessage->setText(ConnectedText());
    ShowState();
    if (Config != nullptr) Config->LinkOpened(state);
    if (Trend != nullptr) {
        // The log of alarms names the module as the log of writes does.
        Trend->SetModule(QString::fromStdString(ctl::ModuleDescription(settings_)));
        Trend->LinkChanged(true);
    }
    if (viewOnLink_ >= 0) {
        const int view = viewOnLink_;
        Views->setCurrentIndex(view);
        viewOnLink_ = -1;
    }
    // After the view is chosen: the overview is read while its page is shown.
    Module->LinkOpened(state);
    emit LinkChanged(true);
}

void StudioWindow::LinkLost(const QString& text, const QDateTime& since) {
    if (!state_.Open) return;
    lost_ = true;
    lostText_ =
        QStringLiteral("spojení ztraceno od %1").arg(since.toString(QStringLiteral("HH:mm:ss")));
    LinkMessage->setText(QStringLiteral("Modul %1 na adrese %2 neodpovídá: %3 – poslední chyba: %4")
                             .arg(state_.Identity)
                             .arg(state_.Address)
                             .arg(lostText_, text));
    ShowState();
}

void StudioWindow::LinkAnswers() {
    if (!lost_) return;
    lost_ = false;
    if (state_.Open) LinkMessage->setText(ConnectedText());
    ShowState();
}

void StudioWindow::ShowHealth(const QString& text, bool failing) {
    HealthPanel->setText(text);
    HealthPanel->setProperty("failing", failing);
    // Failing: a tinted panel with text of strong contrast, its colours by the palette's
    // lightness so that it reads in a light and a dark scheme alike.
    QPalette look = palette();
    if (failing) {
        const bool dark = look.color(QPalette::Window).lightness() < 128;
        look.setColor(QPalette::Window, dark ? QColor(0x6b, 0x16, 0x16) : QColor(0xfd, 0xe2, 0xe2));
        look.setColor(QPalette::WindowText,
                      dark ? QColor(0xff, 0xe0, 0xe0) : QColor(0x8b, 0x00, 0x00));
    }
    HealthPanel->setAutoFillBackground(failing);
    HealthPanel->setPalette(look);
    QFont font = HealthPanel->font();
    font.setBold(failing);
    HealthPanel->setFont(font);
}

void StudioWindow::OpenFailed(const QString& text) {
    connecting_ = false;
    const bool wasOpen = state_.Open;
    state_ = LinkState();
    lost_ = false;
    LinkMessage->setText(text);
    ShowState();
    PagesLoseLink();
    if (wasOpen) emit LinkChanged(false);
}

void StudioWindow::Closed() {
    if (!state_.Open) return;
    state_ = LinkState();
    lost_ = false;
    if (!connecting_) LinkMessage->setText(QStringLiteral("Odpojeno"));
    ShowState();
    PagesLoseLink();
    emit LinkChanged(false);
}

void StudioWindow::PagesLoseLink() {
    Module->LinkGone();
    if (Config != nullptr) Config->LinkGone();
    if (Trend != nullptr) Trend->LinkChanged(false);
}

void StudioWindow::ShowState() {
    IdentityPanel->setText(!state_.Open ? QStringLiteral("nepřipojeno")
                           : lost_      ? lostText_
                                        : state_.Identity);
    AddressPanel->setText(state_.Open ? QStringLiteral("adresa %1").arg(state_.Address)
                                      : QString());
    SpeedPanel->setText(state_.Open ? QStringLiteral("%1 Bd").arg(state_.BaudRate) : QString());
    // While a report gathers the views and the link wait for it; the window can still close.
    Views->setEnabled(!reporting_);
    if (Modules != nullptr) Modules->setEnabled(!reporting_);
    RetryAction->setEnabled(!connecting_ && !reporting_);
    RetryButton->setEnabled(!connecting_);
    ChooseAction->setEnabled(!connecting_ && !reporting_);
    DisconnectAction->setEnabled(state_.Open && !connecting_ && !reporting_);
    ReportAction->setEnabled(state_.Open && !connecting_ && !reporting_);
}

}  // namespace studio
