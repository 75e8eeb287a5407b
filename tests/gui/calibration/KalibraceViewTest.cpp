// The window as created: controls, captions, items, initial contents and the timer.
#include <QLabel>

#include "tests/gui/calibration/CalibrationFixture.h"

namespace calibration_test {
namespace {

using KalibraceView = CalibrationTest;

// Examines the calibration window before a calibration is started: texts, list items, default
// contents, timer and layout. Controls are found by object name, so the names are part of what the
// tests hold fixed. Captions and items are compared literally, while positions are compared only
// relative to each other or to the window's width, which leaves room for differing fonts and
// spacing. Apart from the timer test, which builds its own form, the tests use the fixture's.
TEST_F(KalibraceView, CaptionsAndControlsCarryTheirTexts) {
    EXPECT_EQ(form->objectName(), "Form6");
    EXPECT_EQ(form->windowTitle().toStdString(), "Kalibrace vstupů");

    const struct {
        const char* name;
        const char* caption;
    } labels[] = {
        {"Label1", "Kalibrovaný vstup"},
        {"Label5", "Kalibrovaný rozsah"},
        {"Label2", "Zadaná hodnota [V, mA]"},
        {"Label4", "Okamžitá hodnota"},
        {"Label3", "Pokyn"},
    };
    for (const auto& label : labels) {
        EXPECT_EQ(Find<QLabel>(label.name)->text().toStdString(), label.caption) << label.name;
    }
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"Button1", "Kalibrace"},
                   {"Button2", "Potvrzení"},
                   {"Button4", "Zrušit"},
                   {"Button3", "Cancel"}};
    for (const auto& button : buttons) {
        EXPECT_EQ(Find<QPushButton>(button.name)->text().toStdString(), button.caption)
            << button.name;
    }
}

// The order of the items matters as well as their text, because the other tests select by index: 0
// to 5 for the input, 0 for voltage and 1 for current.
TEST_F(KalibraceView, ListsOfferInputsAndRangeKindsWithTheFirstSelected) {
    const struct {
        const char* name;
        std::vector<std::string> items;
    } lists[] = {
        {"ComboBox2", {"vstup 0", "vstup 1", "vstup 2", "vstup 3", "vstup 4", "vstup 5"}},
        {"ComboBox1", {"napěťový", "proudový"}},
    };
    for (const auto& list : lists) {
        QComboBox* box = Find<QComboBox>(list.name);
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        EXPECT_EQ(items, list.items) << list.name;
        EXPECT_EQ(box->currentIndex(), 0) << list.name;
        // Not editable, so the user can choose only from the listed items.
        EXPECT_FALSE(box->isEditable()) << list.name;
    }
}

TEST_F(KalibraceView, StartsIdleWithTheReadyPromptAndDefaultFields) {
    EXPECT_EQ(Memo(), Lines{kReadyPrompt});
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    // The default text has a comma whatever the numeric locale is.
    EXPECT_EQ(Find<QLineEdit>("Edit2")->text().toStdString(), "0,0");
    EXPECT_FALSE(Find<QLineEdit>("Edit2")->isReadOnly());
    EXPECT_TRUE(Find<QLineEdit>("Edit3")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("Edit3")->isReadOnly());
    EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Still empty here; it becomes a single space once a start or confirmation succeeds.
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(module.Requests().empty());
}

TEST_F(KalibraceView, StatusBarHasOnePanelAcrossTheWindowAndNoSizeGrip) {
    QStatusBar* bar = Find<QStatusBar>("StatusBar1");
    EXPECT_FALSE(bar->isSizeGripEnabled());
    EXPECT_NE(StatusPanel(bar, 0), nullptr);
    // Asking for a second panel and getting null proves that there is exactly one.
    EXPECT_EQ(StatusPanel(bar, 1), nullptr);
    EXPECT_GE(StatusPanel(bar, 0)->width(), form->width() / 2);
}

TEST_F(KalibraceView, TimerTicksEveryHalfSecondFromCreation) {
    // A separate form, so that the timer is seen just as the constructor leaves it.
    TForm6 fresh;
    QTimer* timer = fresh.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(KalibraceView, ControlsSitInTheirRowsAndOrder) {
    // A widget's own x and y are relative to its parent. Mapping its corner to the form gives
    // coordinates that compare correctly even if the controls sit in different containers.
    auto at = [this](const char* name) {
        QWidget* w = Find<QWidget>(name);
        return w->mapTo(form.get(), QPoint(0, 0));
    };
    // Top row: Label1, ComboBox2, Label5, ComboBox1; second row: Label2, Edit2, Label4, Edit3.
    const char* rows[2][4] = {{"Label1", "ComboBox2", "Label5", "ComboBox1"},
                              {"Label2", "Edit2", "Label4", "Edit3"}};
    for (const auto& row : rows) {
        // Starts at 1 because each control is compared with its left neighbour, giving three
        // comparisons per row.
        for (int i = 1; i < 4; ++i) EXPECT_LT(at(row[i - 1]).x(), at(row[i]).x()) << row[i];
    }
    // One control stands for each row here, going down the window from the lists to the status
    // bar.
    EXPECT_LT(at("ComboBox2").y(), at("Edit2").y());
    EXPECT_LT(at("Edit2").y(), at("Label3").y());
    EXPECT_LT(at("Label3").y(), at("Memo1").y());
    EXPECT_LT(at("Memo1").y(), at("Button1").y());
    EXPECT_LT(at("Button1").y(), at("StatusBar1").y());
    // Button row: Kalibrace, Potvrzení, Zrušit on the left, Cancel on the right.
    EXPECT_LT(at("Button1").x(), at("Button2").x());
    EXPECT_LT(at("Button2").x(), at("Button4").x());
    EXPECT_LT(at("Button4").x(), at("Button3").x());
    EXPECT_EQ(at("Button1").y(), at("Button3").y());
    // The right edge must lie in the last quarter of the window, so being merely to the right of
    // Button4 is not enough.
    EXPECT_GT(at("Button3").x() + Find<QWidget>("Button3")->width(), form->width() * 3 / 4);
    // A fixed border; the memo spans the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_GT(Find<QWidget>("Memo1")->width(), form->width() * 3 / 4);
}

// The block of lines that a start appends is measured for both ranges, since their instructions
// may differ in length.
TEST_F(KalibraceView, MemoShowsTheRuleAndTheInstructionsOnOneLineEach) {
    QPlainTextEdit* memo = Find<QPlainTextEdit>("Memo1");
    for (bool current : {false, true}) {
        for (const std::string& line : StartBlock(5, current)) {
            // Both sides are in pixels. The viewport excludes the frame and the permanent scroll
            // bar, so a line narrower than it fits without wrapping.
            EXPECT_LT(memo->fontMetrics().horizontalAdvance(QString::fromStdString(line)),
                      memo->viewport()->width())
                << line;
        }
    }
}

}  // namespace
}  // namespace calibration_test
