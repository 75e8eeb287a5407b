/*
 * Sets the application's names and texts, settles the link settings, builds and shows the window,
 * and separately picks the inventory file out of the command line. A QApplication must exist
 * before PrepareStudioApplication or StartStudio runs, as its instance is dereferenced.
 */
#include "studio/StudioStart.h"

#include <QApplication>

#include "studio/StudioLanguage.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTranslation.h"

namespace studio {

void PrepareStudioApplication() {
    QApplication::setApplicationName(QStringLiteral("rq270-studio"));
    QApplication::setOrganizationName(QStringLiteral("rq270"));
    QApplication::setDesktopFileName(QStringLiteral("rq270-studio"));
    InstallQtCzechTranslation(*QCoreApplication::instance());
    SpeakCzech();
}

StudioStart StartStudio(const TData* settings) {
    PrepareStudioApplication();
    // The link settings as the program and rq270ctl find them: its settings file, by the
    // same rule, over the defaults.
    TData link;
    if (settings != nullptr) {
        link = *settings;
    } else {
        SetDefaults(&link);
        ReadSettings(&link);
    }
    StudioStart start;
    // A default QSettings takes its file from the organization and application names, so
    // PrepareStudioApplication must have run. The window gets a bare pointer to it.
    start.Layout = std::make_unique<QSettings>();
    start.Window = std::make_unique<StudioWindow>(link, start.Layout.get());
    // The icon, drawn at seven sizes, waits for the first frame.
    QObject::connect(start.Window.get(), &StudioWindow::FirstPainted, [] {
        QApplication::setWindowIcon(ProgramIcon(QStringLiteral(":/rq270-studio.svg")));
    });
    start.Window->show();
    return start;
}

bool InventoryArgument(const QStringList& arguments, QString& path) {
    const QString option = QStringLiteral("--inventory");
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) break;
        if (argument.startsWith(option + QLatin1Char('='))) {
            // The option is 11 characters long, so "--inventory=a.txt" gives mid(12), "a.txt";
            // "--inventory=" gives an empty path and false.
            path = argument.mid(option.size() + 1);
            return !path.isEmpty();
        }
        if (argument != option) continue;
        // The next argument is taken whatever it looks like, even "--".
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) return false;
        path = arguments[i + 1];
        return true;
    }
    return true;
}

}  // namespace studio
