#pragma once
// The backup file of a module's configuration: a commented text of "key = value" lines, one
// for each setting, headed by the module's identity and the date. People may edit it.
#include <string>

#include "link/ConfigMemory.h"

namespace ctl {

struct BackupHeader {
    std::string Identity;   // "RQ-270   v.1.03"
    std::string Date;       // ISO 8601
    uint8_t Address = 0;    // where it was read
    uint32_t BaudRate = 0;  // at what speed (0: not a serial link)
    // The program that saved it.
    std::string SavedBy = "rq270ctl config backup";
};

std::string BackupText(const BackupHeader& header, const rqlink::ConfigImage& image);

// Every setting of `text` into `image`. False with the first fault, naming its line and
// key, when a line is not "key = value", a key is unknown or repeated, a value is not valid,
// or a setting is missing.
bool ParseBackup(const std::string& text, rqlink::ConfigImage& image, std::string& error);

}  // namespace ctl
