// rq270-studio: the technician's workbench beside the program, linked to the module the
// program's settings file names.
#include <QApplication>
#include <cstdio>

#include "platform/InfoOptions.h"
#include "studio/RecordingStart.h"
#include "studio/StudioStart.h"

namespace {

// One string holds the whole text; its line breaks and indents are printed as they stand.
const char kHelp[] =
    "Usage: rq270-studio [--inventory FILE] [--version] [--help] [Qt options] [FILE.csv...]\n"
    "The technician's workbench of the RQ-270 remote I/O module: trend, configuration files\n"
    "and scan, on the link the program's settings file names (windows in Czech).\n"
    "With FILE.csv (a recording of the studio's trend or of rq270ctl read ain --csv) it shows\n"
    "each file in the trend's view, read only, and links to no module.\n"
    "\n"
    "  --inventory FILE  the plant's modules of FILE (an inventory of rq270ctl fleet)\n"
    "              added to the module list\n"
    "  --version   the version of rq270-studio\n"
    "  --help, -h  this help\n"
    "\n"
    "The options every Qt program takes (such as -platform and -style) are passed to Qt.\n";

}  // namespace

// A negative status from AnswerInfoOption means that no such option was given and the start goes
// on; zero or more becomes the exit status.
int main(int argc, char** argv) {
    // Answered before the application object, which would need a display.
    if (const int status = platform::AnswerInfoOption(argc, argv, "rq270-studio", kHelp);
        status >= 0)
        return status;
    QApplication application(argc, argv);
    QString inventory;
    // Read only after the application object exists: Qt has then taken out its own options, so the
    // value after -platform is not mistaken for a recording.
    if (!studio::InventoryArgument(QApplication::arguments(), inventory)) {
        std::fputs("rq270-studio: --inventory needs a FILE\n", stderr);
        return 2;
    }
    const QStringList recordings = studio::RecordingArguments(QApplication::arguments());
    // Recordings are shown without StartStudio, so this way opens no link, and the inventory is
    // not used.
    if (!recordings.isEmpty()) return studio::RunRecordings(recordings);
    // Held in main's scope so that it lasts until exec returns.
    const studio::StudioStart studio = studio::StartStudio();
    if (!inventory.isEmpty()) studio.Window->OpenInventory(inventory);
    return application.exec();
}
