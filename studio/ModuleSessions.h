#pragma once
// What the studio's pages showed for each module (the inputs shown, the scale, the lanes, the
// page, whatever a page keeps), kept per module (its link and bus address) so that it comes
// back when that module is chosen again; between runs in the window's per-user settings
// (group "sessions"). A page saves and restores its choices through a ModuleSession, which
// reads and writes keys as a QSettings group does.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <vector>

#include "link/Dekl.h"

namespace studio {

// One module's session: keys and values as in a QSettings group ("trend/inputs"), with
// beginGroup and endGroup for a prefix of the page's own.
class ModuleSession {
  public:
    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    // The key, and every key under it ("trend" takes "trend/inputs" too).
    void remove(const QString& key);
    void beginGroup(const QString& prefix);
    void endGroup();
    QString group() const;
    // The keys and groups right under the current group.
    QStringList childKeys() const;
    QStringList childGroups() const;
    // Arrays as QSettings keeps them: "prefix/size" and the entries under "prefix/1" on.
    void beginWriteArray(const QString& prefix, int size = -1);
    int beginReadArray(const QString& prefix);
    void setArrayIndex(int index);
    void endArray();
    bool Empty() const { return values_.isEmpty(); }

  private:
    friend class ModuleSessions;
    QString Full(const QString& key) const;

    QVariantMap values_;  // full key, value
    QStringList groups_;
    struct Array {
        int Groups = 0;  // the entries of groups_ the array put there
        int Size = 0;    // the largest index set, plus one
        bool Writing = false;
        int Given = -1;  // the size beginWriteArray was told
    };
    std::vector<Array> arrays_;
};

class ModuleSessions {
  public:
    // `kept` (when given) keeps the sessions between runs; it outlives the store.
    explicit ModuleSessions(QSettings* kept = nullptr) : kept_(kept) {}

    // "RQ-1417 192.168.0.99:5000 #7", "COM3 #12": the link and the bus address, which name one
    // module whatever the speed.
    static QString KeyOf(const TData& link);
    // The session of `key`, read from the kept settings the first time; empty for a module
    // never seen.
    ModuleSession& Session(const QString& key);
    bool Has(const QString& key);
    // Writes the session of `key` into the kept settings (in place of what they held).
    void Keep(const QString& key);

  private:
    QString GroupOf(const QString& key) const;

    QSettings* kept_;
    std::map<QString, ModuleSession> sessions_;
};

}  // namespace studio
