#pragma once
// A backup file of rq270ctl's (config backup), read as the command line reads one: a regular
// file of bounded size that never blocks, then parsed.
#include <QString>

#include "link/ConfigMemory.h"

namespace studio {

// False with the reason (Czech, without the file's name) in `error`.
bool ReadBackupFile(const QString& path, rqlink::ConfigImage& image, QString& error);

// The suffix a backup gets, that of rq270ctl's and the fleet's backups ("txt").
QString BackupFileSuffix();
// The filter of the dialogs that save a backup: the suffix it gets.
QString BackupSaveFilter();
// The filter of the dialogs that open one: also the ".rq270" the studio once offered.
QString BackupOpenFilter();

}  // namespace studio
