#pragma once
// The bash completion of rq270ctl and rq270-sim, written from their option tables, their
// commands' usage lines and the configuration table, so that it offers what the programs take.
#include <string>

namespace docgen {

std::string CtlCompletion();
std::string SimCompletion();

}  // namespace docgen
