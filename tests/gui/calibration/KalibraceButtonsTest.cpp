// Buttons in the wrong step, without a usable link or without data; cancelling and closing;
// nothing runs while a calibration step is talking to the module.
#include <QApplication>

#include "tests/gui/calibration/CalibrationFixture.h"

namespace calibration_test {
namespace {

using KalibraceButtons = CalibrationTest;

TEST_F(KalibraceButtons, ConfirmAndCancelAreIgnoredWhenIdle) {
    // A plausible value is entered so that a refusal can only come from the step, not from an
    // empty field.
    Enter("9.5");
    for (const char* button : {"Button2", "Button4"}) {
        SCOPED_TRACE(button);
        Click(button);
        EXPECT_TRUE(module.Requests().empty());
        EXPECT_EQ(Memo(), Lines{kReadyPrompt});
        EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
        EXPECT_EQ(Status(), "");
    }
}

TEST_F(KalibraceButtons, StartIsIgnoredDuringACalibration) {
    Start(1, true);
    const Lines before = Memo();
    // The list now says voltage while a current calibration is running. Had Button1 been accepted,
    // the step would change to StepAwaitingVoltage.
    Select("ComboBox1", 0);
    Click("Button1");
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(Memo(), before);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingCurrent);
    EXPECT_EQ(form->CalibratedInput, 1);
}

TEST_F(KalibraceButtons, CancelEndsTheCalibrationWithoutTraffic) {
    Start(4, false);
    const Lines before = Memo();
    Click("Button4");
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(Memo(), Joined(before, CancelledBlock()));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);

    // A new calibration can start at once.
    Click("Button1");
    // Start cleared the log and cancelling sent nothing, so all four requests belong to the new
    // start. It awaits voltage because ComboBox1 still stands at 0.
    EXPECT_EQ(module.Requests().size(), 4u);
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingVoltage);
}

TEST_F(KalibraceButtons, WithoutAUsableLinkEveryButtonOnlySaysSo) {
    const struct {
        const char* what;
        bool ready;
        // Only a flag: 0 clears the handle, anything else keeps the real one. Each row thus breaks
        // exactly one of the two conditions for a usable link.
        uint32_t handle;
    } links[] = {{"not ready", false, 1}, {"no handle", true, 0}};
    Start(2, false);
    const Lines before = Memo();
    const uint32_t handle = data.LinkHandle;
    for (const auto& link : links) {
        for (const char* button : {"Button1", "Button2", "Button4"}) {
            SCOPED_TRACE(testing::Message() << link.what << ", " << button);
            // Confirm and cancel have something to act on in this step. Button1 would be ignored
            // in it, yet the link message is still expected, so the link is checked before the
            // step.
            form->CalibrationStep = TForm6::StepAwaitingVoltage;
            data.LinkReady = link.ready;
            data.LinkHandle = link.handle != 0 ? handle : 0;
            // Emptied each time, so the message must come from this click and not from the
            // previous one.
            SetStatusText(Find<QStatusBar>("StatusBar1"), 0, QString());
            Enter("9.5");

            Click(button);

            EXPECT_EQ(Status(), " Připojení k modulu není inicializováno.");
            EXPECT_TRUE(module.Requests().empty());
            EXPECT_EQ(Memo(), before);
            EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingVoltage);
        }
    }
    // The base fixture's teardown gets the real handle back; LinkReady is already true from the
    // last row.
    data.LinkHandle = handle;
}

TEST_F(KalibraceButtons, WithoutDataNothingHappens) {
    form->Data = nullptr;
    Enter("9.5");
    for (const char* button : {"Button1", "Button2", "Button4"}) {
        SCOPED_TRACE(button);
        Click(button);
        // Set after the click, so Button1 is tried while idle, where it could start, and the other
        // two while a value is awaited, where they could act.
        form->CalibrationStep = TForm6::StepAwaitingVoltage;  // confirm and cancel must not act
    }
    form->Timer1Timer();
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(Memo(), Lines{kReadyPrompt});
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(form->CalibrationStep, TForm6::StepAwaitingVoltage);
}

TEST_F(KalibraceButtons, CancelClosesTheWindowInAnyStepWithoutTraffic) {
    for (bool calibrating : {false, true}) {
        SCOPED_TRACE(calibrating ? "calibrating" : "idle");
        if (calibrating) Start(0, false);
        // SetUp has shown the window non-modally, and Qt applies a change of modality only after a
        // window was hidden and shown again.
        form->hide();
        module.ClearLog();
        bool closedByButton = false;
        // Queued before exec, because exec blocks; the callback runs in the dialog's own event
        // loop.
        QTimer::singleShot(0, [&closedByButton] {
            auto* dialog = qobject_cast<TForm6*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button3")),
                              Qt::LeftButton);
            closedByButton = !dialog->isVisible();
            // Ends exec with Accepted, so a button that does not close fails the Rejected check
            // below instead of hanging the run.
            if (!closedByButton) dialog->done(QDialog::Accepted);  // unblock a failed test
        });
        EXPECT_EQ(form->exec(), QDialog::Rejected);
        EXPECT_TRUE(closedByButton);
        EXPECT_TRUE(module.Requests().empty());
    }
}

TEST_F(KalibraceButtons, NothingRunsOrClosesWhileAStepTalksToTheModule) {
    // The module measures 9.4 while 9.5 is entered, a difference that leads to the value 11 in the
    // expected write to record 20.
    module.Model().SetAnalogInput(0, 9.4);
    Start(0, false);
    const Lines before = Memo();
    Enter("9.5");
    std::size_t requestsAfterNested = 0;
    bool visibleAfterNested = false;
    // Should anything run while the confirmation waits, it must be turned away.
    duringWait = [&] {
        form->Timer1Timer();
        for (const char* button : {"Button1", "Button2", "Button4", "Button3"}) Click(button);
        // Closing the window and rejecting the dialog are separate ways out, so both are tried
        // besides Button3.
        form->close();
        form->reject();
        requestsAfterNested = module.Requests().size();
        visibleAfterNested = form->isVisible();
    };

    Click("Button2");

    // Zero covers two things: the pause comes before the step's first request, and none of the
    // nested actions sent any.
    EXPECT_EQ(requestsAfterNested, 0u);
    EXPECT_TRUE(visibleAfterNested);
    // A nested confirmation that got through would have begun a second wait and entered the hook
    // again.
    EXPECT_EQ(waits.size(), 1u);
    // Order counts: the channel is read after the pause, then the correction is written and read
    // back to verify it.
    const std::vector<sim::Request> expected = {ReadingRecord(0), WriteConfigRecord(20, 11),
                                                ReadConfigRecord(20)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(Memo(), Joined(before, SuccessBlock()));
    EXPECT_EQ(form->CalibrationStep, TForm6::StepIdle);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(KalibraceButtons, ProductionWaitIsTheSettlingPause) {
    EXPECT_EQ(TForm6::kSettleTime, std::chrono::milliseconds(100));
    // The fixture replaces Wait in its own form, so the built-in one is reached only through a new
    // form.
    TForm6 fresh;
    // Calling an empty std::function throws, so the test stops here if none is set. The call with
    // zero then runs it without a delay.
    ASSERT_TRUE(static_cast<bool>(fresh.Wait));
    fresh.Wait(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace calibration_test
