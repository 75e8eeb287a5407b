/*
 * Keeps each module's settings in memory as a flat map from full, slash-joined keys to values, and
 * copies them to and from a QSettings store. Access goes through a stack of open groups joined in
 * front of the key, so groups and arrays exist only as key prefixes, and each begin needs its end
 * before keys outside it are used. A session is loaded at its first request and goes back to the
 * store only through Keep; changes not kept end with the ModuleSessions object.
 */
#include "studio/ModuleSessions.h"

#include <QUrl>
#include <algorithm>

#include "service/ModuleLink.h"

namespace studio {

QString ModuleSession::Full(const QString& key) const {
    QStringList parts = groups_;
    parts.append(key);
    return parts.join(QLatin1Char('/'));
}

QVariant ModuleSession::value(const QString& key, const QVariant& fallback) const {
    return values_.value(Full(key), fallback);
}

void ModuleSession::setValue(const QString& key, const QVariant& value) {
    values_.insert(Full(key), value);
}

bool ModuleSession::contains(const QString& key) const {
    return values_.contains(Full(key));
}

// The slash in `under` keeps similar names apart: removing "trend" takes "trend/inputs" but leaves
// "trends". Going on from what erase returns keeps the iterator valid.
void ModuleSession::remove(const QString& key) {
    const QString full = Full(key);
    const QString under = full + QLatin1Char('/');
    for (auto at = values_.begin(); at != values_.end();)
        at = at.key() == full || at.key().startsWith(under) ? values_.erase(at) : std::next(at);
}

void ModuleSession::beginGroup(const QString& prefix) {
    groups_.append(prefix);
}

void ModuleSession::endGroup() {
    if (!groups_.isEmpty()) groups_.removeLast();
}

QString ModuleSession::group() const {
    return groups_.join(QLatin1Char('/'));
}

// In group "trend", the key "trend/inputs" gives "inputs"; "trend/lanes/1" still has a slash after
// the prefix, so it counts for childGroups instead.
QStringList ModuleSession::childKeys() const {
    const QString prefix = groups_.isEmpty() ? QString() : group() + QLatin1Char('/');
    QStringList keys;
    for (auto at = values_.begin(); at != values_.end(); ++at) {
        if (!at.key().startsWith(prefix)) continue;
        const QString rest = at.key().mid(prefix.size());
        if (!rest.contains(QLatin1Char('/'))) keys.append(rest);
    }
    return keys;
}

QStringList ModuleSession::childGroups() const {
    const QString prefix = groups_.isEmpty() ? QString() : group() + QLatin1Char('/');
    QStringList groups;
    for (auto at = values_.begin(); at != values_.end(); ++at) {
        if (!at.key().startsWith(prefix)) continue;
        const QString rest = at.key().mid(prefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash > 0 && !groups.contains(rest.left(slash))) groups.append(rest.left(slash));
    }
    return groups;
}

void ModuleSession::beginWriteArray(const QString& prefix, int size) {
    beginGroup(prefix);
    // Entries of a longer array written before go, as QSettings drops them.
    const QString full = group() + QLatin1Char('/');
    for (auto at = values_.begin(); at != values_.end();)
        at = at.key().startsWith(full) ? values_.erase(at) : std::next(at);
    // The array owns one entry of groups_ so far, its prefix; setArrayIndex adds a second for the
    // index.
    arrays_.push_back({1, 0, true, size});
}

int ModuleSession::beginReadArray(const QString& prefix) {
    beginGroup(prefix);
    const int size = value(QStringLiteral("size"), 0).toInt();
    arrays_.push_back({1, size, false, -1});
    return size;
}

// Indexes count from 0 but entries are stored from 1, so index 0 opens "prefix/1". The group of
// the previous index is popped first, so a group begun inside an entry must be ended before the
// next index is set.
void ModuleSession::setArrayIndex(int index) {
    if (arrays_.empty() || index < 0) return;
    Array& array = arrays_.back();
    while (array.Groups > 1) {
        groups_.removeLast();
        --array.Groups;
    }
    groups_.append(QString::number(index + 1));
    ++array.Groups;
    if (array.Writing) array.Size = std::max(array.Size, index + 1);
}

void ModuleSession::endArray() {
    if (arrays_.empty()) return;
    const Array array = arrays_.back();
    arrays_.pop_back();
    for (int i = 1; i < array.Groups; ++i) groups_.removeLast();
    // The size is written after the index group is popped and before the prefix is, which puts it
    // at "prefix/size". A size given at the start wins; otherwise indexes 0 to 2 give 3.
    if (array.Writing)
        setValue(QStringLiteral("size"), array.Given >= 0 ? array.Given : array.Size);
    endGroup();
}

QString ModuleSessions::KeyOf(const TData& link) {
    return QString::fromStdString(ctl::LinkDescription(link)) +
           QStringLiteral(" #%1").arg(link.ModuleAddress);
}

// "COM3 #12" becomes "sessions/COM3%20%2312".
QString ModuleSessions::GroupOf(const QString& key) const {
    // A key holds '/', ':' and blanks, which QSettings would take for groups or change.
    return QStringLiteral("sessions/") + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

// The reference stays valid while other sessions are added, since std::map does not move its
// elements.
ModuleSession& ModuleSessions::Session(const QString& key) {
    const auto found = sessions_.find(key);
    if (found != sessions_.end()) return found->second;
    ModuleSession& session = sessions_[key];
    if (kept_ != nullptr) {
        kept_->beginGroup(GroupOf(key));
        // allKeys gives keys relative to the open group, subgroups included, which is the form
        // values_ holds.
        for (const QString& k : kept_->allKeys()) session.values_.insert(k, kept_->value(k));
        kept_->endGroup();
    }
    return session;
}

// Asking also loads the session and leaves an entry for it, even an empty one.
bool ModuleSessions::Has(const QString& key) {
    return !Session(key).Empty();
}

void ModuleSessions::Keep(const QString& key) {
    if (kept_ == nullptr) return;
    // Going through Session loads what was kept before the removal below, so keeping a session not
    // yet used in this run does not wipe it.
    const ModuleSession& session = Session(key);
    kept_->beginGroup(GroupOf(key));
    // An empty key removes everything in the open group, so keys dropped from the session do not
    // linger in the store.
    kept_->remove(QString());
    for (auto at = session.values_.begin(); at != session.values_.end(); ++at)
        kept_->setValue(at.key(), at.value());
    kept_->endGroup();
}

}  // namespace studio
