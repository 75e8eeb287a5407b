#pragma once
// What `report` and `fleet report` take from their options: what shapes a report and its
// language.
#include <cstddef>
#include <string>

#include "cli/Arguments.h"
#include "report/Language.h"
#include "report/Record.h"
#include "report/Render.h"

namespace ctl {

// --site, --technician, --note and --trend of `command`; the reference is the caller's.
report::ReportRequest ReportRequestOf(const std::string& command, const CommandArguments& args);

// --lang, or the locale's: the report's language only, the messages stay in the session's.
// Czech by default gives way to English, said on standard error, when the Czech texts cannot
// be had; asked for, it fails.
report::Language ChooseReportLanguage(const std::string& command, const CommandArguments& args);

}  // namespace ctl
