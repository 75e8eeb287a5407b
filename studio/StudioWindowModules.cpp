// The window's module list and its sessions per module: which module the pages show, what
// they showed for each module, and the links the list opens.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>

#include "studio/ModuleListPanel.h"
#include "studio/ModuleSessions.h"
#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"

namespace studio {

namespace {

const QString kViewKey = QStringLiteral("window/view");

}  // namespace

void StudioWindow::SetUpModules(QMenu* linkMenu) {
    sessions_ = std::make_unique<ModuleSessions>(layout_);
    sessionKey_ = ModuleSessions::KeyOf(settings_);
    Modules = new ModuleListPanel(link_, this);
    addDockWidget(Qt::LeftDockWidgetArea, Modules);
    connect(Modules, &ModuleListPanel::Chosen, this, &StudioWindow::ChooseModule);
    linkMenu->addSeparator();
    OpenInventoryAction = linkMenu->addAction(QStringLiteral("Otevřít &inventář…"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Otevřít inventář"), QString(),
            QStringLiteral("Inventář (*.ini *.txt);;Všechny soubory (*)"));
        if (!path.isEmpty()) OpenInventory(path);
    });
    OpenInventoryAction->setObjectName(QStringLiteral("OpenInventoryAction"));
    OpenInventoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    SaveInventoryAction =
        linkMenu->addAction(QStringLiteral("&Uložit seznam jako inventář…"), this, [this] {
            const QString path = QFileDialog::getSaveFileName(
                this, QStringLiteral("Uložit seznam modulů jako inventář"), QString(),
                QStringLiteral("Inventář (*.ini)"));
            QString error;
            if (!path.isEmpty()) Modules->SaveInventory(path, error);
        });
    SaveInventoryAction->setObjectName(QStringLiteral("SaveInventoryAction"));
    ModulesAction = Modules->toggleViewAction();
    ModulesAction->setText(QStringLiteral("Seznam &modulů"));
    ModulesAction->setObjectName(QStringLiteral("ModulesAction"));
    ModulesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    linkMenu->addAction(ModulesAction);
    if (layout_ != nullptr) {
        QString error;
        Modules->KeepIn(ModuleListPath(*layout_), layout_, error);
    }
    // The modules a scan finds, through the interface it scanned.
    connect(link_.Worker(), &LinkWorker::ScanFound, this,
            [this](int address, uint32_t rate, const QString& identity) {
                Modules->Found(settings_, address, rate, identity);
            });
}

bool StudioWindow::OpenInventory(const QString& path) {
    QString error;
    if (Modules->OpenInventory(path, error)) {
        Modules->show();
        return true;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Inventář"),
                                QStringLiteral("Inventář nelze načíst: %1").arg(error),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("InventoryNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

void StudioWindow::PostOpen(const TData& settings) {
    Modules->Opening(settings);
    link_.Post([settings](LinkWorker& worker) { worker.Open(settings); });
}

void StudioWindow::ChooseModule(const TData& link) {
    TData chosen = settings_;
    CopyLink(link, chosen);
    Connect(chosen);
}

void StudioWindow::KeepSession() {
    ModuleSession& session = sessions_->Session(sessionKey_);
    if (Trend != nullptr) Trend->SaveChoices(session);
    session.setValue(kViewKey, viewOnLink_ >= 0 ? viewOnLink_ : Views->currentIndex());
    sessions_->Keep(sessionKey_);
}

void StudioWindow::RestoreSession() {
    if (!sessions_->Has(sessionKey_)) return;
    ModuleSession& session = sessions_->Session(sessionKey_);
    // Before the pages are made only the page to show is known; they take their choices when
    // they come.
    if (Trend != nullptr) {
        Trend->RestoreChoices(session);
        return;
    }
    const int view = session.value(kViewKey, -1).toInt();
    if (view >= 0 && view < Views->count()) viewOnLink_ = view;
}

void StudioWindow::SwitchSession(const TData& next) {
    const QString key = ModuleSessions::KeyOf(next);
    if (key == sessionKey_) return;
    KeepSession();
    sessionKey_ = key;
    if (Trend != nullptr) {
        // The samples and the recording were the module's that is left.
        if (Trend->Recording()) Trend->StopRecording();
        if (Trend->Running()) Trend->Pause();
        Trend->Clear();
    }
    // A module without a session of its own keeps what the pages show.
    if (!sessions_->Has(key)) return;
    ModuleSession& session = sessions_->Session(key);
    if (Trend != nullptr) Trend->RestoreChoices(session);
    const int view = session.value(kViewKey, -1).toInt();
    // The page comes back once the module answers, as at the start.
    if (view >= 0 && view < Views->count()) viewOnLink_ = view;
}

}  // namespace studio
