#pragma once
// Gathers a commissioning report from a module over an open link: identity, the whole
// configuration, the analog inputs over the trend, the digital inputs, the status register
// and the link's health. A read that fails is kept as not read with the library's text;
// gathering goes on.
#include <functional>
#include <string>

#include "report/Record.h"
#include "service/ModuleLink.h"

namespace report {

// Told what is being read (an English text marked for the catalogue) and how far it got as
// gathering goes on; false stops it there, and the record says it was stopped.
using GatherProgress = std::function<bool(const std::string& what, double done, double total)>;

ReportRecord Gather(ctl::ModuleLink& link, const ReportRequest& request,
                    const GatherProgress& progress = {});

}  // namespace report
