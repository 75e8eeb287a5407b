#pragma once
// The module list beside the window's pages: the plant's modules (studio/ModuleList) with the
// last state of each; a click or Enter on one links to it. It hears the link's outcomes
// itself: the window tells it each link it opens (Opening) and each module a scan finds.
#include <QDockWidget>
#include <deque>
#include <string>

#include "studio/LinkWorker.h"
#include "studio/ModuleList.h"

class QLabel;
class QSettings;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class ModuleListPanel : public QDockWidget {
    Q_OBJECT
  public:
    ModuleListPanel(StudioLink& link, QWidget* parent = nullptr);

    const ModuleList& List() const { return list_; }
    // The list is kept in the inventory file `path` and the states in `states` from now on,
    // and read from them now. False with the cause when the kept file cannot be read: the
    // list then starts empty and is not kept, the file left as it is.
    bool KeepIn(const std::string& path, QSettings* states, QString& error);
    // The modules of an inventory file added. False with the cause, nothing added.
    bool OpenInventory(const QString& path, QString& error);
    // The list written as an inventory file the user named.
    bool SaveInventory(const QString& path, QString& error);
    // The window opens `link`: its entry (added if new) waits for what comes of it.
    void Opening(const TData& link);
    // A scan through `iface` found a module at `address` and `rate`.
    void Found(const TData& iface, int address, uint32_t rate, const QString& identity);
    // A scan runs: the list waits for it.
    void SetScanning(bool scanning);

    QTreeWidget* Modules = nullptr;
    QLabel* Caption = nullptr;
    QLabel* Note = nullptr;  // what became of the last file read or written

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  signals:
    // The user chose the module of `link` (its kind, parameters, address and speed).
    void Chosen(const TData& link);

  private:
    void Choose(QTreeWidgetItem* item);
    void RemoveChosen();
    void Opened(const LinkState& state);
    void Failed();
    void SetCurrentState(ModuleState state, const QString& identity = QString());
    void Show();
    void Keep();
    static QString StateText(const ModuleEntry& entry);

    ModuleList list_;
    std::string keptPath_;
    std::string keptText_;  // the list as its file holds it
    QSettings* states_ = nullptr;
    // The modules of the opens posted, oldest first: each Opened or OpenFailed is the first's.
    std::deque<QString> opening_;
    QString current_;  // the module of the open link
    bool scanning_ = false;
};

}  // namespace studio
