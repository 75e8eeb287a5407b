// Every function of the studio is reachable by keyboard: each button, box, field caption, tab
// and menu has an access key, and no two that can be reached at once share one; the views
// are switched and driven by their keys alone.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <map>

#include "studio/ConfigPage.h"
#include "studio/LinkDialog.h"
#include "studio/ModulePage.h"
#include "studio/ReportDialog.h"
#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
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
    // What is reachable beside a page: the menu bar and the tabs.
    std::vector<QString> frame;
    for (QAction* menu : window.menuBar()->actions()) frame.push_back(menu->text());
    for (int tab = 0; tab < window.Views->count(); ++tab)
        frame.push_back(window.Views->tabText(tab));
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
        {"Trend recording",
         [&] {
             QString error;
             ASSERT_TRUE(trend.StartRecording(QString::fromStdString(csv), error));
         },
         [&] { return page(&trend); }, QStringLiteral("Ukončit &záznam")},
        {"Konfigurace", [&] { trend.StopRecording(); }, [&] { return page(window.Config); },
         QString()},
        {"Hledání", [] {}, [&] { return page(window.Scan); }, QString()},
        {"menu Spojení", [] {}, [&] { return menu(0); }, QString()},
        {"menu Protokol", [] {}, [&] { return menu(1); }, QString()},
        {"LinkDialog", [] {}, [&] { return dialog(&linkDialog); }, QString()},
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

}  // namespace
}  // namespace studio_test
