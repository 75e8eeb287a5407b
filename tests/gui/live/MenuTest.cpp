// The main window opens each live window from its menu item, on its own data.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>

#include "live/OkamAIN.h"
#include "live/OkamDIN.h"
#include "live/OkamDOUT.h"
#include "live/StatReg.h"
#include "main/Hlavni.h"
#include "tests/gui/live/LiveFixture.h"

namespace live_test {
namespace {

// The data of a live window, whatever its class.
TData* DataOf(QWidget* window) {
    // qobject_cast gives null for another class, so the chain stops at the real one. An unknown
    // window gives null, which the test tells apart from the main window's data because that is
    // asserted to be non-null.
    if (auto* w = qobject_cast<TForm3*>(window)) return w->Data;
    if (auto* w = qobject_cast<TForm11*>(window)) return w->Data;
    if (auto* w = qobject_cast<TForm9*>(window)) return w->Data;
    if (auto* w = qobject_cast<TForm15*>(window)) return w->Data;
    return nullptr;
}

TEST(LiveMenu, EachItemOpensItsWindowModallyOnTheMainWindowsData) {
    const std::pair<const char*, const char*> items[] = {
        {"OkamAIN2", "Form3"},
        {"OkamDIN2", "Form11"},
        {"OkamDOUT1", "Form9"},
        {"Statusregistr1", "Form15"},
    };
    // Declared before the main window so that the directory outlives it.
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    TForm1 main(settings.path().toStdString());
    ASSERT_NE(main.Data, nullptr);
    for (const auto& [item, window] : items) {
        SCOPED_TRACE(item);
        QString opened;
        TData* data = nullptr;
        // Queued before the trigger because a modal window holds trigger() in its own event loop.
        // The callback runs inside that loop, notes the window and closes it, which lets trigger()
        // return. If no modal window is found, opened stays empty and the comparison fails.
        QTimer::singleShot(0, &main, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            opened = modal->objectName();
            data = DataOf(modal);
            modal->close();
        });
        auto* action = main.findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(opened.toStdString(), window);
        EXPECT_EQ(data, main.Data);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
}  // namespace live_test
