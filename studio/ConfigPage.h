#pragma once
// The configuration's page: every setting with its meaning (the table of rq270ctl config
// show), read from the module, backed up to a file, restored from one with write-and-verify
// and progress, compared with one side by side (differing rows marked), and single settings
// set and verified. The files are rq270ctl's backups: what one writes the other reads.
#include <QWidget>
#include <array>
#include <optional>

#include "link/ConfigMemory.h"
#include "studio/LinkWorker.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace studio {

class ConfigPage : public QWidget {
    Q_OBJECT
  public:
    enum Column { DiffColumn, KeyColumn, ModuleColumn, FileColumn, MeaningColumn, ColumnCount };

    ConfigPage(StudioLink& link, QWidget* parent = nullptr);

    void ReadModule();
    // Reads the module, then writes its backup to `path`.
    void Backup(const QString& path);
    // Loads `path` into the file column; false (the reason shown) when it is no valid backup.
    bool LoadFile(const QString& path);
    // Asks before the restore (the restore button's way): names the module and how many
    // settings change; Escape or "Zrušit" leaves the module alone.
    void AskRestore();
    // Writes and verifies every setting of the loaded file, then reads the module again.
    void Restore();
    void StopRestore();
    // Sets the selected setting to `text`, written and verified, then read back.
    void SetSelected(const QString& text);
    // The rows whose module and file values differ (of those whose module value is known).
    std::vector<std::string> DifferingKeys() const;
    // The settings read from the module that are not known now: a read that failed, also
    // after a write, leaves what it could not read unknown.
    std::vector<std::string> UnknownKeys() const;
    // The link as the window has it: told by the window, so that page and window never
    // disagree on whether the module is there.
    void LinkOpened(const LinkState& state);
    void LinkGone();
    bool Busy() const { return busy_; }
    // A restore or a single setting is being written to the module.
    bool Writing() const {
        return busy_ && (pending_ == Pending::Restore || pending_ == Pending::Set);
    }

    QTableWidget* Table = nullptr;
    QPushButton* ReadButton = nullptr;
    QPushButton* BackupButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* RestoreButton = nullptr;
    QPushButton* StopButton = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QPushButton* SetButton = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* StateLabel = nullptr;

  signals:
    void Finished();

  private:
    // Check: the read of the module after a restore or set, which keeps the write's progress.
    enum class Pending { None, Read, Backup, Restore, Set, Check };
    void Read(Pending why);
    void Arrived(const rqlink::ConfigImage& image, bool ok, const QString& text);
    void Written(bool ok, const QString& text);
    bool Known(const rqlink::ConfigSetting& setting) const;
    void ShowProgress(int done, int count);
    void ShowTable();
    void ShowState();
    void Say(const QString& text);

    StudioLink& link_;
    bool linkOpen_ = false;
    LinkState state_;
    bool busy_ = false;
    Pending pending_ = Pending::None;
    QString backupPath_;
    QString afterText_;
    std::optional<rqlink::ConfigImage> module_;
    // The bytes of module_ the last read got; the others are unknown.
    std::array<bool, kConfigAddressCount> known_{};
    // Bytes the read under way has got, in its order (the transfer's progress says so).
    int readDone_ = 0;
    std::optional<rqlink::ConfigImage> file_;
    QString filePath_;
};

}  // namespace studio
