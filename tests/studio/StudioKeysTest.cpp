// Every function of the studio is reachable by keyboard: each button, box, field caption, tab
// and menu has an access key, and no two that can be reached at once share one; the views
// are switched and driven by their keys alone.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>

#include "studio/AlarmList.h"
#include "studio/ConfigPage.h"
#include "studio/LinkDialog.h"
#include "studio/ModuleListPanel.h"
#include "studio/ModulePage.h"
#include "studio/ReportDialog.h"
#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendLimitsDialog.h"
#include "studio/TrendPage.h"
#include "studio/TrendView.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::StudioWindow;

// The access key of a caption ("Sp&ustit" -> 'u'); 0 when it has none.
QChar KeyOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

// The captions of `page` that take a key: buttons and boxes, and labels of a field.
std::vector<QString> Captions(QWidget* page) {
    std::vector<QString> captions;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // The tool buttons of spin boxes and tables' corners have no caption.
        if (button->text().isEmpty()) continue;
        captions.push_back(button->text());
    }
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->buddy() != nullptr) captions.push_back(label->text());
    // A group's title takes a key that reaches its first box.
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (!group->title().isEmpty()) captions.push_back(group->title());
    return captions;
}

void ExpectOwnKeys(const std::vector<QString>& captions, const std::string& where) {
    std::map<QChar, QString> taken;
    for (const QString& caption : captions) {
        const QChar key = KeyOf(caption);
        EXPECT_FALSE(key.isNull()) << where << ": \"" << caption.toStdString() << "\" has no key";
        if (key.isNull()) continue;
        const auto [at, fresh] = taken.emplace(key, caption);
        EXPECT_TRUE(fresh) << where << ": \"" << caption.toStdString() << "\" and \""
                           << at->second.toStdString() << "\" share the key "
                           << QString(key).toStdString();
    }
}

TEST(StudioKeys, EveryFunctionHasAnAccessKeyOfItsOwn) {
    TData settings;
    SetDefaults(&settings);
    StudioWindow window(settings);
    // The pages other than Modul come with the first frame.
    window.show();
    STUDIO_WAIT_FOR(window.Trend != nullptr, 5000);
    // What is reachable beside a page: the menu bar, the tabs and the module list.
    std::vector<QString> frame;
    for (QAction* menu : window.menuBar()->actions()) frame.push_back(menu->text());
    for (int tab = 0; tab < window.Views->count(); ++tab)
        frame.push_back(window.Views->tabText(tab));
    const std::vector<QString> modules = Captions(window.Modules);
    ASSERT_FALSE(modules.empty());
    frame.insert(frame.end(), modules.begin(), modules.end());
    for (int tab = 0; tab < window.Views->count(); ++tab) {
        std::vector<QString> captions = frame;
        for (const QString& caption : Captions(window.Views->widget(tab)))
            captions.push_back(caption);
        ExpectOwnKeys(captions, window.Views->tabText(tab).toStdString());
    }
    for (QAction* top : window.menuBar()->actions()) {
        std::vector<QString> menu;
        for (QAction* action : top->menu()->actions())
            if (!action->isSeparator()) menu.push_back(action->text());
        ExpectOwnKeys(menu, top->text().toStdString());
    }
    studio::LinkDialog dialog(settings);
    ExpectOwnKeys(Captions(&dialog), "LinkDialog");
    studio::ReportDialog report;
    ExpectOwnKeys(Captions(&report), "ReportDialog");
}

// Every page and dialog of the studio as the user meets it, in each state that changes a
// caption (the trend's start button says "Spustit", "Pozastavit" or "Pokračovat", its
// recording button "Ukončit záznam"): no two controls of one place share a key. A page is
// reached beside the menu bar and the tabs.
class StudioKeysEverywhere : public StudioFixture {};

TEST_F(StudioKeysEverywhere, NoTwoControlsOfAPageOrDialogShareAKey) {
    StartModule();
    StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), 5000);
    studio::TrendPage& trend = *window.Trend;
    std::vector<QString> frame;
    for (QAction* menu : window.menuBar()->actions()) frame.push_back(menu->text());
    for (int tab = 0; tab < window.Views->count(); ++tab)
        frame.push_back(window.Views->tabText(tab));
    for (const QString& caption : Captions(window.Modules)) frame.push_back(caption);
    const auto page = [&](QWidget* widget) {
        std::vector<QString> captions = frame;
        for (const QString& caption : Captions(widget)) captions.push_back(caption);
        return captions;
    };
    const auto menu = [&](int index) {
        std::vector<QString> captions;
        for (QAction* action : window.menuBar()->actions()[index]->menu()->actions())
            if (!action->isSeparator()) captions.push_back(action->text());
        return captions;
    };
    const auto dialog = [](QWidget* widget) { return Captions(widget); };
    // A question of the Modul page, once shown; answered "no" once its captions are taken.
    const auto question = [&](const char* name) {
        std::vector<QString> captions;
        QMessageBox* box = nullptr;
        if (QTest::qWaitFor(
                [&] { return (box = window.Module->findChild<QMessageBox*>(name)) != nullptr; },
                5000)) {
            captions = Captions(box);
            box->reject();
        }
        return captions;
    };
    const auto startButton = [&] { QTest::mouseClick(trend.StartButton, Qt::LeftButton); };
    const std::string csv = dir.File("keys.csv");
    studio::LinkDialog linkDialog(Settings(), &window);
    studio::ReportDialog reportDialog(&window);
    studio::TrendLimitsDialog limitsDialog(studio::TrendLimits(), {}, &window);

    struct Place {
        const char* name;
        std::function<void()> reach;  // brings the place to the state checked
        std::function<std::vector<QString>()> captions;
        QString mustHave;  // a caption the state shows, so that the state is the one meant
    };
    const Place places[] = {
        {"Modul", [] {}, [&] { return page(window.Views->widget(0)); },
         QStringLiteral("Připojit &znovu")},
        {"outputs question", [&] { window.Module->AskWriteOutputs(); },
         [&] { return question("OutputsQuestion"); }, QStringLiteral("Z&apsat")},
        {"clear question", [&] { window.Module->AskClearStatus(); },
         [&] { return question("ClearQuestion"); }, QStringLiteral("&Smazat")},
        {"Trend before sampling", [] {}, [&] { return page(&trend); }, QStringLiteral("S&pustit")},
        {"Trend sampling",
         [&] {
             startButton();
             STUDIO_WAIT_FOR(trend.Store().Size() >= 2, 5000);
         },
         [&] { return page(&trend); }, QStringLiteral("&Pozastavit")},
        {"Trend paused", startButton, [&] { return page(&trend); }, QStringLiteral("&Pokračovat")},
        {"Trend with markers and an alarm list",
         [&] {
             trend.View()->SetMarkers({1.0, 2.0});
             STUDIO_WAIT_FOR(trend.ClearMarkersButton->isEnabled(), 1000);
         },
         [&] { return page(&trend); }, QStringLiteral("Potvrdit vy&brané")},
        {"Trend recording",
         [&] {
             QString error;
             ASSERT_TRUE(trend.StartRecording(QString::fromStdString(csv), error));
         },
         [&] { return page(&trend); }, QStringLiteral("Ukončit &záznam")},
        {"Konfigurace", [&] { trend.StopRecording(); }, [&] { return page(window.Config); },
         QString()},
        {"Hledání", [] {}, [&] { return page(window.Scan); }, QString()},
        {"menu Spojení", [] {}, [&] { return menu(0); }, QStringLiteral("Seznam &modulů")},
        {"menu Protokol", [] {}, [&] { return menu(1); }, QString()},
        {"LinkDialog", [] {}, [&] { return dialog(&linkDialog); }, QString()},
        {"TrendLimitsDialog", [] {}, [&] { return dialog(&limitsDialog); },
         QStringLiteral("&Použít")},
        {"ReportDialog", [] {}, [&] { return dialog(&reportDialog); }, QString()},
        {"report progress",
         [&] {
             studio::ReportJob job;
             job.Path = dir.File("keys.html");
             job.Form = ctl::ReportForm::Html;
             job.Request.TrendSeconds = 30;
             window.MakeReport(job);
             ASSERT_NE(window.ReportProgress, nullptr);
         },
         [&] { return dialog(window.ReportProgress); }, QStringLiteral("&Přerušit")},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        place.reach();
        const std::vector<QString> captions = place.captions();
        if (!place.mustHave.isEmpty()) {
            EXPECT_NE(std::find(captions.begin(), captions.end(), place.mustHave), captions.end())
                << place.mustHave.toStdString();
        }
        ExpectOwnKeys(captions, place.name);
    }
    window.Link().Worker()->StopReport();
}

TEST(StudioKeys, TheViewsAreReachedByTheirKeys) {
    TData settings;
    SetDefaults(&settings);
    StudioWindow window(settings);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    STUDIO_WAIT_FOR(window.Trend != nullptr, 5000);
    const std::pair<Qt::Key, QWidget*> views[] = {{Qt::Key_T, window.Trend},
                                                  {Qt::Key_K, window.Config},
                                                  {Qt::Key_E, window.Scan},
                                                  {Qt::Key_M, window.Views->widget(0)}};
    for (const auto& [key, page] : views) {
        QTest::keyClick(&window, key, Qt::AltModifier);
        EXPECT_EQ(window.Views->currentWidget(), page)
            << QKeySequence(key).toString().toStdString();
    }
    // Alt+U takes the keyboard to the module list from any page; Ctrl+M hides and shows it.
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.Modules->Modules));
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(window.Modules->isVisible());
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window.Modules->isVisible());
    // On the scan page Alt+A reaches the first address, Alt+5 the speed of 9600 Bd.
    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.Scan->FirstSpin));
    const bool before = window.Scan->SpeedBoxes[4]->isChecked();
    QTest::keyClick(&window, Qt::Key_5, Qt::AltModifier);
    // A button's access key clicks it after a short animation.
    STUDIO_WAIT_FOR(window.Scan->SpeedBoxes[4]->isChecked() != before, 2000);
    // On the trend page Alt+A takes the keyboard to the plot, whose keys then move it.
    QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    QWidget* plot = window.Trend->findChild<QWidget*>(QStringLiteral("TrendView"));
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), plot);
}

// The trend's markers, limits and alarms by the keyboard alone: Alt+A to the plot, Ctrl+arrows
// move the cursor from sample to sample, A and B set the markers there and Delete takes them
// away; Alt+Y opens the limits, whose fields and watches are reached by their keys; Alt+L
// takes the keyboard to the alarm list and Alt+B acknowledges the line chosen.
TEST_F(StudioKeysEverywhere, MarkersLimitsAndAlarmsByTheirKeys) {
    dir.Write("memory.txt", "0=0\n");
    StartModule({"--ain", "0=1"});
    StudioWindow window(Settings());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), 5000);
    studio::TrendPage& trend = *window.Trend;
    QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
    ASSERT_EQ(window.Views->currentWidget(), &trend);
    // Samples a few pixels apart: Ctrl+arrow then steps from one to the next.
    trend.IntervalSpin->setValue(20);
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    STUDIO_WAIT_FOR(trend.Store().Size() >= 12, 5000);
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    STUDIO_WAIT_FOR(!trend.Running(), 2000);
    QTest::qWait(100);

    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    QWidget* plot = QApplication::focusWidget();
    ASSERT_EQ(plot, static_cast<QWidget*>(trend.View()));
    QTest::keyClick(plot, Qt::Key_Home);
    QTest::keyClick(plot, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(trend.View()->HasCursor());
    const std::size_t first = trend.Store().Nearest(trend.View()->CursorTime());
    QTest::keyClick(plot, Qt::Key_A);
    for (int step = 0; step < 5; ++step) QTest::keyClick(plot, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(plot, Qt::Key_B);
    const studio::TrendMarkers& markers = trend.View()->Markers();
    ASSERT_TRUE(markers.Both());
    EXPECT_EQ(*markers.A, trend.Store().Time(first));
    EXPECT_EQ(*markers.B, trend.Store().Time(first + 5)) << "five samples on";
    EXPECT_TRUE(trend.MarkerLabel->text().contains(QStringLiteral("Δt")));
    QTest::keyClick(plot, Qt::Key_Delete);
    EXPECT_FALSE(markers.Any());

    // The limits' dialog: Alt+M to AIN0's lower limit, Tab to its upper one, Alt+H to DIN0's
    // watch, Alt+P to take them.
    bool typed = false;
    QTimer typist;
    typist.setInterval(50);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<studio::TrendLimitsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || typed || !dialog->isActiveWindow()) return;
        typed = true;
        QTest::keyClick(dialog, Qt::Key_M, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(dialog->LowEdits[0]));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(dialog->HighEdits[0]));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.5"));
        QTest::keyClick(dialog, Qt::Key_H, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(dialog->WatchCombos[0]));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_P, Qt::AltModifier);
    });
    typist.start();
    QTest::keyClick(&window, Qt::Key_Y, Qt::AltModifier);
    STUDIO_WAIT_FOR(trend.Limits().Ain[0].High == 0.5, 5000);
    typist.stop();
    EXPECT_EQ(trend.Limits().Ain[0].Low, -1.0);
    EXPECT_EQ(trend.Limits().Din[0], studio::DinWatch::Rise);

    // AIN0 at 1 V is above 0.5: sampled, an alarm; acknowledged from the list by keys. (The
    // offscreen platform gives the window back no activation when the dialog closes.)
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    STUDIO_WAIT_FOR(trend.AlarmPanel->Lines() == 1, 5000);
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(trend.AlarmPanel->Table));
    QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
    STUDIO_WAIT_FOR(trend.AlarmPanel->Acknowledged(0), 2000);
}

}  // namespace
}  // namespace studio_test
