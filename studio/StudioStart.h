#pragma once
// What rq270-studio does at its start between making its QApplication and running it: the
// application's names and icon, the Czech texts, the link settings as the program and
// rq270ctl find them, the window built and shown. The program's main() and the start-up
// benchmark share it.
#include <QSettings>
#include <memory>

#include "link/Dekl.h"
#include "studio/StudioWindow.h"

namespace studio {

struct StudioStart {
    // The window's size, place and choices per user (~/.config/rq270/rq270-studio.conf); the
    // program's own settings file is never written. Outlives the window.
    std::unique_ptr<QSettings> Layout;
    std::unique_ptr<StudioWindow> Window;
};

// The application's names and the Czech texts, before any window is made.
void PrepareStudioApplication();

// The window shown; `settings` (when given) instead of the program's settings file.
StudioStart StartStudio(const TData* settings = nullptr);

// The FILE of "--inventory FILE" or "--inventory=FILE" among `arguments` (the program's, Qt's
// own options taken out) into `path`, empty without one; false when the option has no FILE.
bool InventoryArgument(const QStringList& arguments, QString& path);

}  // namespace studio
