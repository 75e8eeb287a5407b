// GoogleTest with a QApplication on the offscreen platform, so the windows under test are real
// widgets. Shared by every test program that shows windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler gPreviousHandler = nullptr;

// The offscreen platform warns each time a fixed-size window is shown; that says nothing
// about the code under test.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    if (gPreviousHandler != nullptr) {
        gPreviousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // QApplication takes the locale from the environment; tests that need another decimal
    // separator switch LC_NUMERIC themselves.
    std::setlocale(LC_NUMERIC, "C");
    // Closing a test's last window must not end anything.
    QApplication::setQuitOnLastWindowClosed(false);
    gPreviousHandler = qInstallMessageHandler(QuietHandler);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
