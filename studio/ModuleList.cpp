/*
 * Keeps a list of modules in memory and carries it between an inventory file and a group in the
 * settings. A module is told from the others by the key made of its link; the same key finds
 * duplicates and names the group its state is saved under. Additions, from one link or from
 * inventory text, look the key up first and then either update the entry found or append a new
 * one. Load reads the file and then joins the saved states to its entries by key; Save writes the
 * file first and the states only once that has succeeded.
 */
#include "studio/ModuleList.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "fleet/InventoryFile.h"
#include "platform/RegularFile.h"
#include "platform/SaveTarget.h"
#include "service/OutputFile.h"
#include "studio/ModuleSessions.h"

namespace studio {

namespace {

const char kListFile[] = "rq270-studio-modules.ini";

// The word a state is saved under, which Load compares with. NotTried has none: SaveStates skips
// such entries, and Load takes an absent or unknown word for NotTried.
QString StateWord(ModuleState state) {
    switch (state) {
        case ModuleState::Answering:
            return QStringLiteral("answering");
        case ModuleState::Silent:
            return QStringLiteral("silent");
        default:
            return QString();
    }
}

// QSettings reads a slash in a key as the start of a further group, so the module's key is
// percent-encoded: "a/b" becomes "moduleStates/a%2Fb". The encoded text is plain ASCII, so Latin-1
// loses nothing.
QString StateGroup(const QString& key) {
    return QStringLiteral("moduleStates/") + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

}  // namespace

// Add builds its new entries through this copy, so a link field left out here would stay at its
// default in the list.
void CopyLink(const TData& from, TData& into) {
    into.Kind = from.Kind;
    into.ComPortNumber = from.ComPortNumber;
    into.IsaBaseAddress = from.IsaBaseAddress;
    into.IpAddress = from.IpAddress;
    into.UdpPort = from.UdpPort;
    into.UdpTimeout = from.UdpTimeout;
    into.ModuleAddress = from.ModuleAddress;
    into.BaudRate = from.BaudRate;
}

std::string ModuleListPath(const QSettings& settings) {
    // Joined with a forward slash, the one Save looks for when it splits the path again.
    return QFileInfo(settings.fileName()).absolutePath().toStdString() + "/" + kListFile;
}

// The first match counts. Keys are made afresh from the entries at each search, so there is no
// index to keep in step when entries change or go.
int ModuleList::FindKey(const QString& key) const {
    for (int i = 0; i < Size(); ++i)
        if (ModuleSessions::KeyOf(entries_[i].Module.Link) == key) return i;
    return -1;
}

int ModuleList::Find(const TData& link) const {
    return FindKey(ModuleSessions::KeyOf(link));
}

int ModuleList::Add(const TData& link) {
    const int found = Find(link);
    if (found >= 0) {
        // The entry keeps its name, tags and last state.
        entries_[found].Module.Link.BaudRate = link.BaudRate;
        return found;
    }
    // The names already in use, for FreeName to keep clear of.
    std::vector<ctl::InventoryModule> modules;
    for (const ModuleEntry& e : entries_) modules.push_back(e.Module);
    ModuleEntry entry;
    entry.Module.Name = ctl::FreeName(modules, ctl::FoundName(link, link.ModuleAddress));
    // Only what an inventory holds: the kind and its parameters, the address and the speed.
    SetDefaults(&entry.Module.Link);
    // The defaults go in first and the link over them; the other way round they would replace the
    // values just copied.
    CopyLink(link, entry.Module.Link);
    entries_.push_back(entry);
    return Size() - 1;
}

bool ModuleList::AddInventory(const std::string& path, const std::string& text, std::string& error,
                              int* added) {
    std::vector<ctl::InventoryModule> modules;
    // The whole text is parsed before the list is touched, so a faulty file changes nothing.
    if (!ctl::ParseInventory(path, text, modules, error)) return false;
    int fresh = 0;
    for (ctl::InventoryModule& m : modules) {
        // Searched again for each module, as the list grows in this loop: a module standing twice
        // in the text finds its own first entry, updates it and is counted once.
        const int found = Find(m.Link);
        // A name the list holds for another module gets a number.
        std::vector<ctl::InventoryModule> others;
        // The module's own entry is left out, or its unchanged name would count as taken. With
        // found at -1 the names of the whole list are compared.
        for (int i = 0; i < Size(); ++i)
            if (i != found) others.push_back(entries_[i].Module);
        m.Name = ctl::FreeName(others, m.Name);
        if (found >= 0) {
            // Only the inventory part is replaced; the state, its time and the identity stay.
            entries_[found].Module = m;
            continue;
        }
        ModuleEntry entry;
        entry.Module = m;
        entries_.push_back(entry);
        ++fresh;
    }
    if (added != nullptr) *added = fresh;
    return true;
}

void ModuleList::Remove(int index) {
    // An index outside the list, such as the -1 of a failed search, is ignored.
    if (index >= 0 && index < Size()) entries_.erase(entries_.begin() + index);
}

void ModuleList::SetState(int index, ModuleState state, const QString& identity) {
    if (index < 0 || index >= Size()) return;
    ModuleEntry& e = entries_[index];
    e.State = state;
    // The time moves with each report, also when the state is the same as before.
    e.Seen = QDateTime::currentDateTime();
    // An empty identity keeps the earlier one, so a module that fell silent still shows what it
    // was.
    if (!identity.isEmpty()) e.Identity = identity;
}

std::string ModuleList::InventoryText() const {
    std::vector<ctl::InventoryModule> modules;
    for (const ModuleEntry& e : entries_) modules.push_back(e.Module);
    return ctl::InventoryText(modules, "the module list of rq270-studio");
}

bool ModuleList::Load(const std::string& path, QSettings* states, std::string& error) {
    std::string bytes;
    std::string why;
    const platform::FileRead read = platform::ReadRegularFile(path, bytes, why);
    if (read == platform::FileRead::Missing) {
        entries_.clear();
        return true;
    }
    if (read != platform::FileRead::Read) {
        error = path + ": " + why;
        return false;
    }
    // Filled apart from the current list, which therefore survives a file that does not parse.
    ModuleList loaded;
    if (!loaded.AddInventory(path, bytes, error)) return false;
    if (states != nullptr) {
        for (ModuleEntry& e : loaded.entries_) {
            states->beginGroup(StateGroup(ModuleSessions::KeyOf(e.Module.Link)));
            const QString word = states->value(QStringLiteral("state")).toString();
            e.State = word == StateWord(ModuleState::Answering) ? ModuleState::Answering
                      : word == StateWord(ModuleState::Silent)  ? ModuleState::Silent
                                                                : ModuleState::NotTried;
            // For a module with no saved group these give an invalid time and an empty text, the
            // same as a new entry has.
            e.Seen = states->value(QStringLiteral("seen")).toDateTime();
            e.Identity = states->value(QStringLiteral("identity")).toString();
            states->endGroup();
        }
    }
    entries_ = std::move(loaded.entries_);
    return true;
}

bool ModuleList::Save(const std::string& path, QSettings* states, std::string& error) const {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // The settings' folder is made with their first save; the list may come first.
    QDir().mkpath(QString::fromStdString(folder));
    platform::SaveProblem problem;
    // Without a slash in the path, rfind gives npos, the largest size_t; adding 1 wraps it to 0
    // and the whole path is the file's name, in the folder ".". "/a/b.ini" splits into "/a" and
    // "b.ini".
    if (!platform::SaveFileInFolder(folder, path.substr(slash + 1), InventoryText(), problem)) {
        error = ctl::SaveProblemText(problem);
        return false;
    }
    SaveStates(states);
    return true;
}

void ModuleList::SaveStates(QSettings* states) const {
    if (states == nullptr) return;
    // Only the listed modules' states are kept.
    states->remove(QStringLiteral("moduleStates"));
    for (const ModuleEntry& e : entries_) {
        // A module not tried gets no group, which reads back as NotTried.
        if (e.State == ModuleState::NotTried) continue;
        // Must be paired with endGroup, or the next module's group would be nested in this one.
        states->beginGroup(StateGroup(ModuleSessions::KeyOf(e.Module.Link)));
        states->setValue(QStringLiteral("state"), StateWord(e.State));
        states->setValue(QStringLiteral("seen"), e.Seen);
        states->setValue(QStringLiteral("identity"), e.Identity);
        states->endGroup();
    }
}

}  // namespace studio
