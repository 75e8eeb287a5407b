/*
 * Reads a backup file into a configuration image, turning a failure into text for the window, and
 * supplies the suffix and filters of the file dialogs.
 */
#include "studio/BackupFileReading.h"

#include <string>

#include "platform/RegularFile.h"
#include "service/BackupFile.h"

namespace studio {

bool ReadBackupFile(const QString& path, rqlink::ConfigImage& image, QString& error) {
    std::string text;
    std::string cause;
    const platform::FileRead read = platform::ReadRegularFile(path.toStdString(), text, cause);
    if (read == platform::FileRead::Missing) cause = "soubor neexistuje";
    // Parsing runs only after a successful read, so cause holds the reason of whichever step
    // failed; error is untouched on success.
    const bool ok = read == platform::FileRead::Read && ctl::ParseBackup(text, image, cause);
    if (!ok) error = QString::fromStdString(cause);
    return ok;
}

QString BackupFileSuffix() {
    return QStringLiteral("txt");
}

QString BackupSaveFilter() {
    return QStringLiteral("Záloha nastavení RQ-270 (*.txt);;Všechny soubory (*)");
}

QString BackupOpenFilter() {
    return QStringLiteral("Záloha nastavení RQ-270 (*.txt *.rq270);;Všechny soubory (*)");
}

}  // namespace studio
