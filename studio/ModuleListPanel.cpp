/*
 * Shows the module list as a tree and keeps its rows in step with the signals of the link worker.
 * Opening adds a module and queues its key; Opened and Failed each take the oldest key off that
 * queue, so outcomes have to come in the order the opens were posted. A change to the list is
 * followed by Keep, which saves it, and Show, which builds the rows anew. A row's position in the
 * tree is its entry's index in the list, and choosing and removing rely on that. Choosing a row
 * only emits Chosen; nothing here opens a link.
 */
#include "studio/ModuleListPanel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/SaveTarget.h"
#include "service/InputFile.h"
#include "service/OutputFile.h"
#include "studio/ModuleSessions.h"
#include "studio/StudioWindow.h"

namespace studio {

namespace {

// kColumns is the number of columns, so a new one goes before it.
enum Column { kName, kAddress, kState, kColumns };

}  // namespace

// The widgets are made before the worker's signals are connected, because the handlers redraw the
// tree and write to the note.
ModuleListPanel::ModuleListPanel(StudioLink& link, QWidget* parent)
    : QDockWidget(QStringLiteral("Moduly"), parent) {
    // QMainWindow tells docks apart by object name when it saves and restores its layout; under
    // another name a saved position would not be found.
    setObjectName(QStringLiteral("ModulesDock"));
    // Floating is left out: the panel can be moved between dock areas and closed, but not pulled
    // off into a window of its own.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("ModuleListPanel"));
    Caption = new QLabel(QStringLiteral("Seznam mod&ulů"), body);
    Modules = new QTreeWidget(body);
    Modules->setObjectName(QStringLiteral("Modules"));
    Modules->setColumnCount(kColumns);
    Modules->setHeaderLabels(
        {QStringLiteral("Modul"), QStringLiteral("Adresa"), QStringLiteral("Stav")});
    Modules->setRootIsDecorated(false);
    Modules->setUniformRowHeights(true);
    Modules->setSelectionMode(QAbstractItemView::SingleSelection);
    Modules->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    Modules->header()->setSectionResizeMode(kAddress, QHeaderView::ResizeToContents);
    Modules->header()->setSectionResizeMode(kState, QHeaderView::ResizeToContents);
    // A tree's header stretches its last column by default; with that off, the spare width goes to
    // the name alone.
    Modules->header()->setStretchLastSection(false);
    Modules->setToolTip(
        QStringLiteral("Klik nebo Enter připojí modul; Delete ho ze seznamu odebere"));
    // Makes the letter marked in the caption, Alt+U, move the keyboard to the tree.
    Caption->setBuddy(Modules);
    // Wide enough for a name, the address and the state side by side.
    Modules->setMinimumWidth(Modules->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    // One click links; the arrows only move through the list, Enter links the one reached.
    connect(Modules, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Choose(item); });
    connect(Modules, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Choose(item); });
    // Delete takes the chosen module off the list, and so does its context menu.
    Modules->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates. That is what itemAt
    // expects, and why the menu's place is mapped from the viewport and not from the tree.
    connect(Modules, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = Modules->itemAt(at);
        if (item == nullptr || scanning_) return;
        // RemoveChosen works on the current row, so the row under the pointer has to become
        // current first.
        Modules->setCurrentItem(item);
        QMenu menu(this);
        menu.addAction(QStringLiteral("Odebrat ze seznamu"), this, &ModuleListPanel::RemoveChosen);
        menu.exec(Modules->viewport()->mapToGlobal(at));
    });
    Note = new QLabel(body);
    Note->setObjectName(QStringLiteral("ModulesNote"));
    Note->setWordWrap(true);
    Note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Caption);
    layout->addWidget(Modules, 1);
    layout->addWidget(Note);
    setWidget(body);
    // Brings the tree's key presses to eventFilter below.
    Modules->installEventFilter(this);

    LinkWorker* worker = link.Worker();
    connect(worker, &LinkWorker::Opened, this, &ModuleListPanel::Opened);
    connect(worker, &LinkWorker::OpenFailed, this, &ModuleListPanel::Failed);
    // A lost link keeps current_, so that LinkAnswers can turn the same module back to answering
    // without a new open.
    connect(worker, &LinkWorker::LinkLost, this, [this] { SetCurrentState(ModuleState::Silent); });
    connect(worker, &LinkWorker::LinkAnswers, this,
            [this] { SetCurrentState(ModuleState::Answering); });
    // Only the mark of the open module goes; the state last seen stays in its entry.
    connect(worker, &LinkWorker::Closed, this, [this] {
        current_.clear();
        Show();
    });
    connect(worker, &LinkWorker::ScanFinished, this, [this] { SetScanning(false); });
    Show();
}

void ModuleListPanel::changeEvent(QEvent* event) {
    QDockWidget::changeEvent(event);
    // The states' colours follow a palette changed while the list is shown.
    if (event->type() == QEvent::PaletteChange) Show();
}

// Takes Delete before the tree sees it, and true ends its handling there. The filter sits on the
// tree alone, so Delete elsewhere in the window removes nothing.
bool ModuleListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Modules && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveChosen();
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

// keptPath_ is set only after a successful read. While it is empty Keep returns at once, and that
// is how an unreadable file stays untouched through later changes to the list.
bool ModuleListPanel::KeepIn(const std::string& path, QSettings* states, QString& error) {
    std::string why;
    if (!list_.Load(path, states, why)) {
        // A file the user may have edited by hand is never overwritten with less.
        error = QString::fromStdString(why);
        Note->setText(QStringLiteral("Seznam modulů nelze přečíst: %1; do souboru se nyní "
                                     "neukládá, opravte ho nebo ho smažte")
                          .arg(error));
        Show();
        return false;
    }
    keptPath_ = path;
    states_ = states;
    // The text is taken from the list just loaded, so a first Keep with nothing changed finds it
    // equal and does not rewrite the file.
    keptText_ = list_.InventoryText();
    Show();
    return true;
}

// A failed read and a failed parse meet in `error`, whose being empty means success so far. It
// must therefore be empty when passed in: text already there would count as a failed read.
bool ModuleListPanel::OpenInventory(const QString& path, QString& error) {
    std::string text;
    try {
        text = ctl::ReadInputFile("rq270-studio", path.toStdString());
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    int added = 0;
    std::string why;
    if (error.isEmpty() && !list_.AddInventory(path.toStdString(), text, why, &added))
        error = QString::fromStdString(why);
    if (!error.isEmpty()) {
        Note->setText(QStringLiteral("Inventář nelze načíst: ") + error);
        return false;
    }
    // Said before Keep, so that a failed save of the kept list can still put its own message in
    // place of this one.
    Note->setText(QStringLiteral("Z inventáře %1 přidáno modulů: %2").arg(path).arg(added));
    Keep();
    Show();
    return true;
}

// Writes a copy to the user's file. keptPath_ and keptText_ stay as they are, so later changes
// still go to the kept file and not to this one.
bool ModuleListPanel::SaveInventory(const QString& path, QString& error) {
    platform::SaveProblem problem;
    if (!platform::SaveUserFile(path.toStdString(), list_.InventoryText(), true, problem)) {
        error = QString::fromStdString(ctl::SaveProblemText(problem));
        Note->setText(QStringLiteral("Inventář nelze uložit: ") + error);
        return false;
    }
    Note->setText(QStringLiteral("Seznam uložen jako inventář %1").arg(path));
    return true;
}

// To be called once for each open posted and before its outcome arrives, since outcomes are
// matched by order alone. With A and then B opened the queue is A, B: the first outcome belongs to
// A, while Show marks B, the newest, as being linked.
void ModuleListPanel::Opening(const TData& link) {
    const int index = list_.Add(link);
    opening_.push_back(ModuleSessions::KeyOf(list_.Entries()[index].Module.Link));
    Keep();
    Show();
}

void ModuleListPanel::Found(const TData& iface, int address, uint32_t rate,
                            const QString& identity) {
    // The scan's interface gives the kind and parameters; the address and speed are those the
    // module was found at. The address has to fit in a byte, 0 to 255, or the cast would cut it.
    TData link = iface;
    link.ModuleAddress = static_cast<uint8_t>(address);
    link.BaudRate = rate;
    list_.SetState(list_.Add(link), ModuleState::Answering, identity);
    Keep();
    Show();
}

void ModuleListPanel::SetScanning(bool scanning) {
    // The flag is needed beside the disabled tree: a context menu already open when the scan
    // starts can still call RemoveChosen, which checks it.
    scanning_ = scanning;
    Modules->setEnabled(!scanning);
    if (scanning) Note->setText(QStringLiteral("Hledá se: moduly, které se najdou, přibudou"));
}

void ModuleListPanel::Choose(QTreeWidgetItem* item) {
    if (item == nullptr || scanning_) return;
    const int index = Modules->indexOfTopLevelItem(item);
    if (index < 0 || index >= list_.Size()) return;
    const ModuleEntry& entry = list_.Entries()[index];
    const QString key = ModuleSessions::KeyOf(entry.Module.Link);
    // The module linked or being linked is not linked again (a click is also an activation
    // on some styles).
    const QString latest = opening_.empty() ? current_ : opening_.back();
    // An open still pending counts before the one in force. With A open and B pending, a click on
    // B does nothing, while a click on A asks for A again.
    if (key == latest) return;
    emit Chosen(entry.Module.Link);
}

void ModuleListPanel::RemoveChosen() {
    QTreeWidgetItem* item = Modules->currentItem();
    if (item == nullptr || scanning_) return;
    // Read before Show, which deletes the tree's items.
    const int index = Modules->indexOfTopLevelItem(item);
    // The link itself is not closed when its module is removed; later states for it find no entry
    // and change nothing.
    list_.Remove(index);
    Keep();
    Show();
    // The choice moves to the entry that took the removed one's place, or to the new last one. Of
    // five rows, removing row 1 leaves row 1 chosen; removing row 4 chooses row 3.
    if (list_.Size() > 0)
        Modules->setCurrentItem(Modules->topLevelItem(std::min(index, list_.Size() - 1)));
}

// An outcome no Opening announced is ignored. current_ has to be set before SetCurrentState, which
// finds the entry by it.
void ModuleListPanel::Opened(const LinkState& state) {
    if (opening_.empty()) return;
    current_ = opening_.front();
    opening_.pop_front();
    SetCurrentState(ModuleState::Answering, state.Identity);
}

void ModuleListPanel::Failed() {
    if (opening_.empty()) return;
    const QString key = opening_.front();
    opening_.pop_front();
    // Another module's failed link leaves the open one unknown: the worker closed it first.
    current_.clear();
    // Looked up by key, not by a remembered index: entries may have been removed while the open
    // was pending. If the module is gone, no state changes.
    for (int i = 0; i < list_.Size(); ++i)
        if (ModuleSessions::KeyOf(list_.Entries()[i].Module.Link) == key)
            list_.SetState(i, ModuleState::Silent);
    Keep();
    Show();
}

// Applies to the module of the open link and does nothing when there is none. The default empty
// identity leaves the one learned at opening.
void ModuleListPanel::SetCurrentState(ModuleState state, const QString& identity) {
    if (current_.isEmpty()) return;
    for (int i = 0; i < list_.Size(); ++i)
        if (ModuleSessions::KeyOf(list_.Entries()[i].Module.Link) == current_)
            list_.SetState(i, state, identity);
    Keep();
    Show();
}

// The words shown to the user. The settings use StateWord's instead, so a change of wording here
// does not affect saved states.
QString ModuleListPanel::StateText(const ModuleEntry& entry) {
    switch (entry.State) {
        case ModuleState::Answering:
            return QStringLiteral("odpovídá");
        case ModuleState::Silent:
            return QStringLiteral("neodpovídá");
        default:
            return QStringLiteral("nezkoušen");
    }
}

// Builds all rows anew from the list, so that there is no separate path for updating a single row.
void ModuleListPanel::Show() {
    // Kept as an index, because clear deletes the items and a pointer to one would dangle.
    const int chosen = Modules->currentItem() != nullptr
                           ? Modules->indexOfTopLevelItem(Modules->currentItem())
                           : -1;
    const QString waiting = opening_.empty() ? QString() : opening_.back();
    // The state's colour by the palette's lightness, so that it reads on a light and a dark
    // list alike; the word says it too.
    const bool dark = Modules->palette().color(QPalette::Base).lightness() < 128;
    const QColor answering = dark ? QColor(0x7c, 0xd9, 0x8b) : QColor(0x0b, 0x6e, 0x1f);
    const QColor silent = dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xa3, 0x12, 0x12);
    Modules->clear();
    for (const ModuleEntry& entry : list_.Entries()) {
        const QString key = ModuleSessions::KeyOf(entry.Module.Link);
        auto* item = new QTreeWidgetItem(Modules);
        item->setText(kName, QString::fromStdString(entry.Module.Name));
        item->setText(kAddress, QString::number(entry.Module.Link.ModuleAddress));
        item->setTextAlignment(kAddress, Qt::AlignRight | Qt::AlignVCenter);
        const bool linking = key == waiting;
        item->setText(kState, linking ? QStringLiteral("připojuje se…") : StateText(entry));
        // While a row says it is being linked it keeps the plain colour, since the colours belong
        // to the state words it is not showing.
        if (!linking && entry.State == ModuleState::Answering)
            item->setForeground(kState, answering);
        if (!linking && entry.State == ModuleState::Silent) item->setForeground(kState, silent);
        QString tip = StudioWindow::Describe(entry.Module.Link);
        if (!entry.Identity.isEmpty()) tip += QStringLiteral("\n") + entry.Identity;
        // The tip gives the last known state with its time even while the row itself says it is
        // being linked.
        if (entry.Seen.isValid())
            tip += QStringLiteral("\n%1 %2").arg(
                StateText(entry), entry.Seen.toString(QStringLiteral("d.M.yyyy HH:mm:ss")));
        if (!entry.Module.Tags.empty()) {
            QStringList tags;
            for (const std::string& t : entry.Module.Tags) tags << QString::fromStdString(t);
            tip += QStringLiteral("\nštítky: ") + tags.join(QStringLiteral(", "));
        }
        for (int column = 0; column < kColumns; ++column) item->setToolTip(column, tip);
        // The open module and the one being linked are both bold, so two rows can be bold during a
        // switch.
        if (key == current_ || linking) {
            QFont bold = item->font(kName);
            bold.setBold(true);
            for (int column = 0; column < kColumns; ++column) item->setFont(column, bold);
        }
    }
    // The index can lie past the end after a removal; then no row is chosen here. Signals are held
    // back so that restoring the choice does not look like a new one to listeners.
    if (chosen >= 0 && chosen < list_.Size()) {
        const QSignalBlocker quiet(Modules);
        Modules->setCurrentItem(Modules->topLevelItem(chosen));
    }
}

void ModuleListPanel::Keep() {
    if (keptPath_.empty()) return;
    // The file is written only when the list itself changed: a new state goes to the
    // settings alone, so that a switch of modules waits for no disk.
    const std::string text = list_.InventoryText();
    std::string error;
    if (text == keptText_) {
        list_.SaveStates(states_);
        return;
    }
    if (list_.Save(keptPath_, states_, error)) {
        // Updated only after a successful save. After a failure the texts still differ, so the
        // next Keep tries the file again, and the states wait with it.
        keptText_ = text;
        return;
    }
    Note->setText(QStringLiteral("Seznam modulů nelze uložit: ") + QString::fromStdString(error));
}

}  // namespace studio
