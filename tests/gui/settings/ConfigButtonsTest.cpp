// The frame's view and buttons for each of the three dialogs: "Ok" and "Cancel", invalid
// fields, and clicks that arrive while a transfer runs.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "tests/gui/settings/DialogCases.h"
#include "tests/gui/settings/SettingsFixture.h"

namespace settings_test {
namespace {

// A derived class of its own gives these tests their own suite name, under which they are
// instantiated once for each dialog.
class FrameTest : public DialogCaseTest {};

TEST_P(FrameTest, ButtonsInOneRowBelowTheControlsAndStatusBarAtTheBottom) {
    auto dialog = ShowDialog();
    EXPECT_EQ(dialog->objectName(), QString::fromLatin1(GetParam().Name));

    const char* captions[] = {"Zapsat", "Přečíst", "Ok", "Cancel"};
    // The right edge from QRect is the last pixel inside, so a button must start beyond it. The
    // value -1 lets the first button start at 0.
    int lastRight = -1;
    const int rowTop = Button(*dialog, 1)->geometry().top();
    for (int i = 0; i < 4; ++i) {
        QPushButton* button = Button(*dialog, i + 1);
        EXPECT_EQ(button->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(button->geometry().top(), rowTop);
        EXPECT_GT(button->geometry().left(), lastRight);
        lastRight = button->geometry().right();
    }

    auto* bar = dialog->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    ASSERT_NE(bar, nullptr);
    const auto panels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0]->objectName(), QStringLiteral("Panel0"));
    EXPECT_EQ(panels[0]->text(), QStringLiteral(" "));
    // bottom() is also inclusive: in a dialog 300 pixels high, the last row is 299.
    EXPECT_EQ(bar->geometry().bottom(), dialog->height() - 1);
    EXPECT_GT(bar->geometry().top(), Button(*dialog, 1)->geometry().bottom());
    EXPECT_GT(panels[0]->width(), dialog->width() / 2) << "the one panel takes the full width";

    // Every other control lies above the buttons.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(w) != nullptr || w == bar || bar->isAncestorOf(w)) continue;
        // Geometry is relative to the parent, so only direct children of the dialog can be
        // compared with rowTop. Hidden widgets are left out because their place means nothing to
        // the user.
        if (!w->isVisible() || w->parentWidget() != dialog.get()) continue;
        EXPECT_LT(w->geometry().bottom(), rowTop) << w->objectName().toStdString();
    }

    // Fixed dialog border, centred on the screen.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const QPoint screenCentre = dialog->screen()->availableGeometry().center();
    // The centre points are rounded to whole pixels, so a deviation of one pixel on each axis is
    // allowed; together that makes 2.
    EXPECT_LE((dialog->frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

// The new values are put into the controls only, so the stored configuration can come from nowhere
// but "Ok" reading them back. Without a link that must work with no request to the module.
TEST_P(FrameTest, OkWithoutLinkStoresAndEveryDialogReopensWithIt) {
    const DialogCase& c = GetParam();
    auto dialog = ShowDialog();
    EXPECT_EQ(dialog->Config, DefaultModuleConfig()) << "first opening shows the defaults";
    const TModuleConfig edited = WithValues(c, DefaultModuleConfig());
    dialog->ZapisOkno(edited);

    Click(*dialog, 3);

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(statuses, QStringList{QStringLiteral(" ")});
    EXPECT_EQ(data.ModuleConfig, edited);
    EXPECT_TRUE(module.Requests().empty());

    // The dialogs share one stored configuration, so each must open with the bytes that this one
    // saved, including those it has no control for.
    for (const DialogCase& other : AllDialogs()) {
        auto reopened = Show(other.Make());
        EXPECT_EQ(reopened->Config, edited) << other.Name;
        // The controls show it: taking them back gives the same bytes.
        TModuleConfig fromControls;
        // A byte that PrectiOkno doesn't write keeps the filler and so differs from the expected
        // value, unless that happens to be 0xAA too. Only the bytes listed for the dialog are
        // compared, since the others have no control.
        fromControls.Bytes.fill(0xAA);
        reopened->PrectiOkno(fromControls);
        for (const rqlink::ConfigItem& item : other.Items)
            EXPECT_EQ(fromControls.Bytes[item.Byte], edited.Bytes[item.Byte])
                << other.Name << " byte " << item.Byte;
    }
}

// The stored data must be unchanged after the first pass, so the second one starts from the
// defaults again.
TEST_P(FrameTest, CancelAndTheWindowFrameCloseWithoutStoring) {
    const DialogCase& c = GetParam();
    for (const bool byFrame : {false, true}) {
        auto dialog = ShowDialog();
        dialog->ZapisOkno(WithValues(c, DefaultModuleConfig()));
        if (byFrame) {
            dialog->close();
        } else {
            Click(*dialog, 4);
        }
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig());
    }
}

TEST_P(FrameTest, WithoutDataNothingHappens) {
    OpenLink();  // a usable link exists, but the dialog was given no data
    auto dialog = GetParam().Make();
    // The dialog is created directly and gets no data, so the test connects the status signal
    // itself.
    QObject::connect(dialog.get(), &ConfigDialog::statusTextChanged,
                     [this](const QString& text) { statuses.append(text); });
    // A recognisable filler: a click that loaded defaults or read the controls would change it.
    dialog->Config.Bytes.fill(0x5A);
    const TModuleConfig before = dialog->Config;
    dialog->show();

    // Without data even "Ok" leaves the dialog open. "Cancel" is left for the end because it must
    // still work.
    for (int button : {1, 2, 3}) {
        Click(*dialog, button);
        EXPECT_TRUE(dialog->isVisible()) << "Button" << button;
    }
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(dialog->CurrentStatusText(), QString());
    EXPECT_EQ(dialog->Config, before);
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig());

    Click(*dialog, 4);
    EXPECT_FALSE(dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FrameTest, ::testing::ValuesIn(AllDialogs()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Number fields that refuse their text.
struct InvalidFieldCase {
    const DialogCase* Dialog;
    const char* Text;
    const char* Message;
};
// The quotes make an empty text visible in the test's output.
std::ostream& operator<<(std::ostream& os, const InvalidFieldCase& c) {
    return os << c.Dialog->Name << " \"" << c.Text << '"';
}

class InvalidFieldTest : public DialogTest,
                         public ::testing::WithParamInterface<InvalidFieldCase> {};

// The link is usable, so the missing requests show that the fields are checked before anything is
// sent. "Zapsat" keeps the dialog open for a correction, while "Ok" reports the same message and
// closes, leaving the stored configuration as it was.
TEST_P(InvalidFieldTest, ZapsatWritesNothingAndOkClosesWithoutStoring) {
    const InvalidFieldCase& c = GetParam();
    OpenLink();
    auto dialog = Show(c.Dialog->Make());
    const QString message = QStringLiteral(" ") + QString::fromUtf8(c.Message);
    const TModuleConfig before = dialog->Config;
    Edit(*dialog, 1)->setText(QString::fromUtf8(c.Text));
    // Removes the texts from the opening, so the lists below hold just what one click reported.
    statuses.clear();

    Click(*dialog, 1);
    EXPECT_EQ(statuses, QStringList{message});
    EXPECT_EQ(dialog->CurrentStatusText(), message);
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_EQ(dialog->Config, before);
    EXPECT_TRUE(dialog->isVisible());

    statuses.clear();
    Click(*dialog, 3);
    EXPECT_EQ(statuses, QStringList{message});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig());
}

const char* const kAddressMessage = "Adresa modulu musí být v rozsahu 0-255.";
const char* const kCountMessage = "Počet měřených vstupů musí být v rozsahu 1-6.";

// 256 and 7 lie one above the upper limits 255 and 6; the empty text and "x" are no numbers at
// all. Both kinds must give the same message.
INSTANTIATE_TEST_SUITE_P(Fields, InvalidFieldTest,
                         ::testing::Values(InvalidFieldCase{&Form12Case(), "256", kAddressMessage},
                                           InvalidFieldCase{&Form12Case(), "", kAddressMessage},
                                           InvalidFieldCase{&Form13Case(), "7", kCountMessage},
                                           InvalidFieldCase{&Form13Case(), "x", kCountMessage}));

// A click on "Zapsat" or "Přečíst" that is handled while a transfer pauses.
struct ReentryCase {
    int Running;  // the button whose transfer runs
    int Clicked;  // the button clicked meanwhile
};
std::ostream& operator<<(std::ostream& os, const ReentryCase& c) {
    return os << "Button" << c.Running << " then Button" << c.Clicked;
}

class ReentryTest : public DialogTest, public ::testing::WithParamInterface<ReentryCase> {};

// Runs the transfer once undisturbed and once with a second click in the middle. Equal requests
// and equal status texts mean the second click neither sent nor reported anything.
TEST_P(ReentryTest, ASecondTransferDoesNotStart) {
    const ReentryCase& c = GetParam();
    OpenLink();
    // The transfer alone, for comparison.
    std::vector<sim::Request> aloneRequests;
    QStringList aloneStatuses;
    {
        TForm13 alone;
        Attach(alone);
        alone.show();
        statuses.clear();
        Click(alone, c.Running);
        aloneRequests = module.Requests();
        aloneStatuses = statuses;
        module.ClearLog();
    }
    // Two empty logs would be equal as well and prove nothing.
    ASSERT_FALSE(aloneRequests.empty());

    TForm13 dialog;
    Attach(dialog);
    dialog.show();
    statuses.clear();
    bool clickedDuringTransfer = false;
    // Queued before the transfer starts, so it fires when the transfer first lets events through,
    // inside the outer click. The flag records that it really came in between; a timer that fired
    // afterwards would test nothing.
    QTimer::singleShot(0, &dialog, [&] {
        clickedDuringTransfer = dialog.TransferRunning();
        Click(dialog, c.Clicked);
    });
    Click(dialog, c.Running);

    EXPECT_TRUE(clickedDuringTransfer);
    EXPECT_EQ(module.Requests(), aloneRequests);
    EXPECT_EQ(statuses, aloneStatuses);
    EXPECT_FALSE(dialog.TransferRunning());
}

INSTANTIATE_TEST_SUITE_P(Clicks, ReentryTest,
                         ::testing::Values(ReentryCase{1, 1}, ReentryCase{1, 2}, ReentryCase{2, 1},
                                           ReentryCase{2, 2}));

// "Ok", "Cancel" or the window frame while a transfer runs: the dialog stays until the
// transfer has returned. A read stops at the next item; a write is carried to its end.
enum class Closer { Ok, Cancel, Frame };
struct CloseCase {
    int Transfer;  // 1 write, 2 read
    Closer By;
};
std::ostream& operator<<(std::ostream& os, const CloseCase& c) {
    return os << "Button" << c.Transfer << " closer " << static_cast<int>(c.By);
}

class CloseDuringTransferTest : public DialogTest,
                                public ::testing::WithParamInterface<CloseCase> {};

// The dialog is asked to close from within the transfer. It must be hidden when the outer click
// returns, yet still visible at each status text the transfer reports.
TEST_P(CloseDuringTransferTest, ClosesOnceTheTransferHasReturned) {
    const CloseCase& c = GetParam();
    const DialogCase& form = Form13Case();
    OpenLink();
    TForm13 dialog;
    Attach(dialog);
    dialog.show();
    const TModuleConfig shown = WithValues(form, DefaultModuleConfig());
    dialog.ZapisOkno(shown);
    statuses.clear();

    std::vector<bool> visibleAtEachStatus;
    // Notes the visibility at each text; a single false would mean that the dialog vanished while
    // the transfer was still reporting.
    QObject::connect(&dialog, &ConfigDialog::statusTextChanged,
                     [&](const QString&) { visibleAtEachStatus.push_back(dialog.isVisible()); });
    QTimer::singleShot(0, &dialog, [&] {
        switch (c.By) {
            case Closer::Ok:
                Click(dialog, 3);
                break;
            case Closer::Cancel:
                Click(dialog, 4);
                break;
            case Closer::Frame:
                dialog.close();
                break;
        }
    });
    Click(dialog, c.Transfer);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.By == Closer::Ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(std::count(visibleAtEachStatus.begin(), visibleAtEachStatus.end(), false), 0);
    const int n = static_cast<int>(form.Items.size());
    if (c.Transfer == 1) {
        // A write makes two requests for each item, so a dialog with 3 items would need 6. The
        // full count and the final text show that closing didn't cut it short.
        ASSERT_EQ(module.Requests().size(), static_cast<std::size_t>(2 * n));
        EXPECT_EQ(statuses.last(), kWriteDone);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(module.Model().ConfigByte(form.Items[i].Address), form.Values[i]);
    } else {
        // Exactly one read record is expected: the close request arrives during the first item,
        // and the second is no longer asked for.
        EXPECT_EQ(module.Requests(),
                  std::vector<sim::Request>{ReadConfigRecord(form.Items[0].Address)});
    }
    // "Ok" takes what the controls showed when it was clicked.
    EXPECT_EQ(data.ModuleConfig, c.By == Closer::Ok ? shown : DefaultModuleConfig());
}

INSTANTIATE_TEST_SUITE_P(Closers, CloseDuringTransferTest,
                         ::testing::Values(CloseCase{1, Closer::Ok}, CloseCase{1, Closer::Cancel},
                                           CloseCase{1, Closer::Frame}, CloseCase{2, Closer::Ok},
                                           CloseCase{2, Closer::Cancel},
                                           CloseCase{2, Closer::Frame}));

// As the main window runs a dialog: created, shown modally, destroyed when exec returns.
TEST_F(DialogTest, ModalDialogIsDestroyedOnlyAfterTheRunningHandlerReturned) {
    OpenLink();
    // Gives the module values of its own, so the last check can tell whether the interrupted read
    // got into the controls.
    for (const rqlink::ConfigItem& item : Form12Case().Items)
        module.Model().SetConfigByte(item.Address, 9);
    auto* dialog = new TForm12;
    Attach(*dialog);
    bool handlerReturned = false;
    // The dialog finishes while the click that started the read is still on the stack, so the flag
    // must still be false at this point.
    QObject::connect(dialog, &QDialog::finished, [&] { EXPECT_FALSE(handlerReturned); });
    QTimer::singleShot(0, dialog, [&] {
        auto* modal = qobject_cast<TForm12*>(QApplication::activeModalWidget());
        ASSERT_EQ(modal, dialog);
        // Two timers are nested: the outer one runs in the modal loop and starts the read, this
        // one fires during the read and presses "Ok". It must be queued before the click, which
        // blocks until the read has returned.
        QTimer::singleShot(0, modal, [modal] { Click(*modal, 3); });
        Click(*modal, 2);
        handlerReturned = true;
    });

    const int result = dialog->exec();
    EXPECT_TRUE(handlerReturned);
    // Allowed only now: deleting the dialog while its click handler was still running would leave
    // the handler working on a destroyed object.
    delete dialog;

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>{ReadConfigRecord(63)});
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig()) << "the controls were unchanged at \"Ok\"";
}

}  // namespace
}  // namespace settings_test
