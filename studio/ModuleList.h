#pragma once
// The plant's modules the studio knows: those of a fleet inventory opened, those a scan
// found and the links the user made, each with the last state it was seen in. The list is
// kept as an inventory file (fleet/InventoryFile, so rq270ctl's fleet commands read it as
// the studio does) and the states beside it, in the window's per-user settings.
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <vector>

#include "fleet/Inventory.h"

namespace studio {

enum class ModuleState { NotTried, Answering, Silent };

struct ModuleEntry {
    ctl::InventoryModule Module;
    ModuleState State = ModuleState::NotTried;
    QDateTime Seen;    // when the state was last told; invalid while not tried
    QString Identity;  // what it said it was when it last answered
};

class ModuleList {
  public:
    const std::vector<ModuleEntry>& Entries() const { return entries_; }
    int Size() const { return static_cast<int>(entries_.size()); }
    // The entry of the module at `link` (its link and bus address); -1 when none.
    int Find(const TData& link) const;
    // The entry of `link`, added (named as a scan names what it finds) when the list has none;
    // a module listed already keeps its entry and takes the speed of `link`.
    int Add(const TData& link);
    // The modules of an inventory file's `text` (the file `path`), added after the others; a
    // module listed already takes the inventory's name, speed, timeout and tags. False with
    // the file's first fault in `error`, nothing added.
    bool AddInventory(const std::string& path, const std::string& text, std::string& error,
                      int* added = nullptr);
    void Remove(int index);
    void SetState(int index, ModuleState state, const QString& identity = QString());
    // The list as an inventory file.
    std::string InventoryText() const;

    // The list kept in the file `path` and the states in `states` (group "moduleStates").
    // Load replaces the list; a missing file is an empty list. False with the cause.
    bool Load(const std::string& path, QSettings* states, std::string& error);
    bool Save(const std::string& path, QSettings* states, std::string& error) const;
    // The states alone.
    void SaveStates(QSettings* states) const;

  private:
    int FindKey(const QString& key) const;

    std::vector<ModuleEntry> entries_;
};

// The link of `from` (its kind and parameters, the bus address and the speed) into `into`,
// whose other settings stay.
void CopyLink(const TData& from, TData& into);

// The folder of the per-user settings `settings` keep the window in, where the list is kept.
std::string ModuleListPath(const QSettings& settings);

}  // namespace studio
