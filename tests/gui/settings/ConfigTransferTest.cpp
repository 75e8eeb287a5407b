// The read and write-and-verify procedures of the frame, for each of the three dialogs:
// the exact requests the module receives and the status texts in the order they are set.
#include <QLineEdit>
#include <QTimer>

#include "drivers/ResultCodes.h"
#include "tests/gui/settings/DialogCases.h"
#include "tests/gui/settings/SettingsFixture.h"

namespace settings_test {
namespace {

// Status texts of a transfer that got through the first `done` items.
QStringList Progress(QString (*text)(int), const DialogCase& c, int done) {
    // The text for 0 comes first even when done is 0, so a transfer that fails on its first item
    // still has one progress text. Form13 with done = 2 gives the texts for 0, 14 and 28.
    QStringList list{text(0)};
    for (int i = 0; i < done; ++i) list << text(c.Percent[i]);
    return list;
}

// One read record per item, in item order. The count includes a request that fails, because the
// module logs that one too; 0 gives an empty list.
std::vector<sim::Request> ReadsUpTo(const DialogCase& c, int count) {
    std::vector<sim::Request> list;
    for (int i = 0; i < count; ++i) list.push_back(ReadConfigRecord(c.Items[i].Address));
    return list;
}

// VerifiedWrite yields the write of an item followed by its read-back at the same address, so
// count items give 2 * count records. The order matters, since the tests compare whole request
// logs.
std::vector<sim::Request> VerifiedWritesUpTo(const DialogCase& c, int count) {
    std::vector<sim::Request> list;
    for (int i = 0; i < count; ++i) {
        for (const auto& r : VerifiedWrite(c.Items[i].Address, c.Values[i])) list.push_back(r);
    }
    return list;
}

// Runs its tests once per dialog. GetParam() is the DialogCase, and ShowDialog() from the base
// supplies the dialog with an empty status list.
class TransferTest : public DialogCaseTest {
  protected:
    // Sets the bytes directly in the simulated module, without requests, so the log still holds
    // nothing but what the dialog sends. The values differ from the defaults, so a byte that was
    // not read shows up in the comparison.
    void PutValuesIntoModule() {
        const DialogCase& c = GetParam();
        for (std::size_t i = 0; i < c.Items.size(); ++i)
            module.Model().SetConfigByte(c.Items[i].Address, c.Values[i]);
    }
};

TEST_P(TransferTest, ReadsItemsInOrderAndOkStoresWhatWasRead) {
    const DialogCase& c = GetParam();
    OpenLink();
    PutValuesIntoModule();
    auto dialog = ShowDialog();

    // Button 2 reads, button 1 writes and button 3 is "Ok". The transfer has finished when Click
    // returns, so the checks can follow at once.
    Click(*dialog, 2);

    EXPECT_EQ(module.Requests(), ReadsUpTo(c, static_cast<int>(c.Items.size())));
    EXPECT_EQ(statuses, Progress(ReadProgress, c, static_cast<int>(c.Items.size())) << kReadDone);
    // Starts from the defaults because a read may change just the bytes of this dialog's items;
    // the rest of the image must stay as it was.
    const TModuleConfig expected = WithValues(c, DefaultModuleConfig());
    EXPECT_EQ(dialog->Config, expected);
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig()) << "a read alone stores nothing";

    // The controls show what was read, so "Ok" takes it over.
    Click(*dialog, 3);
    EXPECT_EQ(data.ModuleConfig, expected);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_P(TransferTest, WritesAndVerifiesItemsInOrderWithoutStoring) {
    const DialogCase& c = GetParam();
    OpenLink();
    auto dialog = ShowDialog();
    const TModuleConfig edited = WithValues(c, DefaultModuleConfig());
    // The module is not given these values beforehand, so finding them in it afterwards shows that
    // the write put them there.
    dialog->ZapisOkno(edited);

    Click(*dialog, 1);

    const int n = static_cast<int>(c.Items.size());
    EXPECT_EQ(module.Requests(), VerifiedWritesUpTo(c, n));
    // The single space comes before the progress text for 0: the write first takes the fields
    // over, and accepted fields set this text. A read has no such step and starts directly with
    // its progress.
    EXPECT_EQ(statuses,
              QStringList{QStringLiteral(" ")} << Progress(WriteProgress, c, n) << kWriteDone);
    for (std::size_t i = 0; i < c.Items.size(); ++i)
        EXPECT_EQ(module.Model().ConfigByte(c.Items[i].Address), c.Values[i]);
    EXPECT_EQ(dialog->Config, edited);
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig()) << "\"Zapsat\" never stores";
    EXPECT_TRUE(dialog->isVisible());
}

TEST_P(TransferTest, WithoutUsableLinkNothingIsSent) {
    struct LinkState {
        bool Open;
        bool Ready;
    };
    // The order matters: the link is opened for the last state and stays open, so both closed
    // states have to come first.
    for (const LinkState state :
         {LinkState{false, false}, LinkState{false, true}, LinkState{true, false}}) {
        if (state.Open && data.LinkHandle == 0) OpenLink();
        // Set after OpenLink() so that the state under test holds whatever opening the link did to
        // the flag.
        data.LinkReady = state.Ready;
        auto dialog = ShowDialog();
        const TModuleConfig before = dialog->Config;

        Click(*dialog, 1);
        Click(*dialog, 2);

        // One text per button. The write gives no single space before it, so the link is checked
        // before the fields are taken over.
        EXPECT_EQ(statuses, (QStringList{kNotInitialised, kNotInitialised}));
        EXPECT_TRUE(module.Requests().empty());
        EXPECT_EQ(dialog->Config, before);
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_P(TransferTest, EveryRequestUsesTheLinkAsItWasWhenTheTransferStarted) {
    const DialogCase& c = GetParam();
    const int n = static_cast<int>(c.Items.size());
    OpenLink();
    PutValuesIntoModule();
    // Kept so that the second round can start with the original handle after the timer has
    // replaced it.
    const uint32_t handle = data.LinkHandle;
    for (const int button : {1, 2}) {
        SCOPED_TRACE(button);
        auto dialog = ShowDialog();
        dialog->ZapisOkno(WithValues(c, DefaultModuleConfig()));
        // Without this the read round would also see the records of the write round, four of them
        // for Form12.
        module.ClearLog();
        // The connection changes while the transfer pauses after its first request.
        QTimer::singleShot(0, dialog.get(), [this] {
            data.ModuleAddress = kModuleAddress + 1;
            data.LinkHandle = 0x7777;
        });

        Click(*dialog, button);

        // These are the same lists as for an undisturbed transfer, so address and handle must be
        // fixed at the start and not fetched again from data for each item.
        EXPECT_EQ(module.Requests(), button == 1 ? VerifiedWritesUpTo(c, n) : ReadsUpTo(c, n));
        EXPECT_EQ(statuses.last(), button == 1 ? kWriteDone : kReadDone);
        // Puts the link back for the next round, which would otherwise start with the changed
        // address and handle.
        data.ModuleAddress = kModuleAddress;
        data.LinkHandle = handle;
    }
}

// The dialog's name becomes the test's suffix, so it may hold only characters that GoogleTest
// accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Dialogs, TransferTest, ::testing::ValuesIn(AllDialogs()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A request that fails, or a read-back that differs, at item k.
enum class Fault { Request, WriteRequest, ReadBackRequest, ReadBackDiffers };
// Dialog points at one of the static cases, which live until the program ends. Item counts from 1,
// so its entry in the case's lists is Item - 1.
struct FaultCase {
    const DialogCase* Dialog;
    int Item;
    Fault Where;
};
// Gives failure messages a readable parameter, for example "Form12 item 1 fault 3" for a differing
// read-back.
std::ostream& operator<<(std::ostream& os, const FaultCase& c) {
    return os << c.Dialog->Name << " item " << c.Item << " fault " << static_cast<int>(c.Where);
}

// The parameter is a fault and not a DialogCase, so ShowDialog() is not available here; the tests
// show the dialog and clear the statuses themselves.
class FaultTest : public DialogTest, public ::testing::WithParamInterface<FaultCase> {};

constexpr uint32_t kFaultCode = drivers::rcTimeout;

// A class of its own, as is WriteFaultTest, because GoogleTest binds parameter lists to a suite
// and the read and write tests need different faults.
class ReadFaultTest : public FaultTest {};

TEST_P(ReadFaultTest, StopsAtTheFailingItemKeepingWhatWasRead) {
    const DialogCase& c = *GetParam().Dialog;
    const int k = GetParam().Item;
    OpenLink();
    for (std::size_t i = 0; i < c.Items.size(); ++i)
        module.Model().SetConfigByte(c.Items[i].Address, c.Values[i]);
    // A read sends one request per item, so the k-th request belongs to item k.
    module.FailRequestAt(k, kFaultCode);
    auto dialog = Show(c.Make());
    statuses.clear();

    Click(*dialog, 2);

    EXPECT_EQ(module.Requests(), ReadsUpTo(c, k));
    // Progress is reported after an item succeeds. With Form13 and k = 3 the texts are those for
    // 0, 14 and 28, then the failure.
    EXPECT_EQ(statuses, Progress(ReadProgress, c, k - 1) << FailureText(kFaultCode));
    const TModuleConfig expected =
        TakeItemsBefore(c, k, DefaultModuleConfig(), WithValues(c, DefaultModuleConfig()));
    EXPECT_EQ(dialog->Config, expected);
    // The controls show the same: "Ok" takes exactly that.
    Click(*dialog, 3);
    EXPECT_EQ(data.ModuleConfig, expected);
}

// With item 1 nothing has been read and the image stays at the defaults; with the last item all
// bytes but one have been replaced.
INSTANTIATE_TEST_SUITE_P(Items, ReadFaultTest,
                         ::testing::Values(FaultCase{&Form12Case(), 1, Fault::Request},
                                           FaultCase{&Form12Case(), 2, Fault::Request},
                                           FaultCase{&Form13Case(), 3, Fault::Request},
                                           FaultCase{&Form13Case(), 7, Fault::Request},
                                           FaultCase{&Form14Case(), 1, Fault::Request},
                                           FaultCase{&Form14Case(), 12, Fault::Request}));

class WriteFaultTest : public FaultTest {};

TEST_P(WriteFaultTest, StopsAtTheFailingItemLeavingLaterItemsUnwritten) {
    const DialogCase& c = *GetParam().Dialog;
    const int k = GetParam().Item;
    const Fault where = GetParam().Where;
    OpenLink();
    // Taken before the write, to tell later which addresses were left alone.
    const auto factory = module.Model().ConfigMemory();
    // Each earlier item used two calls, so item 4 has call 7 for its write and call 8 for its
    // read-back.
    const int writeSend = 2 * k - 1;  // the Send calls of item k
    const int readSend = 2 * k;
    switch (where) {
        case Fault::WriteRequest:
            module.FailRequestAt(writeSend, kFaultCode);
            break;
        case Fault::ReadBackRequest:
            module.FailRequestAt(readSend, kFaultCode);
            break;
        case Fault::ReadBackDiffers:
            // Flipping one bit guarantees a difference whatever the value is: for item 1 of
            // Form12, 200 comes back as 136.
            module.ReadBackAt(readSend, static_cast<uint8_t>(c.Values[k - 1] ^ 0x40));
            break;
        // Belongs to the read tests. It is listed so that the switch covers the whole enum, and
        // FAIL() leaves the test at once.
        case Fault::Request:
            FAIL() << "not a write fault";
    }
    auto dialog = Show(c.Make());
    const TModuleConfig edited = WithValues(c, DefaultModuleConfig());
    dialog->ZapisOkno(edited);
    statuses.clear();

    Click(*dialog, 1);

    auto expectedRequests = VerifiedWritesUpTo(c, k - 1);
    // The write of item k is logged even when it fails; its read-back follows only after a write
    // that succeeded.
    expectedRequests.push_back(WriteConfigRecord(c.Items[k - 1].Address, c.Values[k - 1]));
    if (where != Fault::WriteRequest)
        expectedRequests.push_back(ReadConfigRecord(c.Items[k - 1].Address));
    EXPECT_EQ(module.Requests(), expectedRequests);

    const QString last = where == Fault::ReadBackDiffers ? kWriteMismatch : FailureText(kFaultCode);
    EXPECT_EQ(statuses,
              QStringList{QStringLiteral(" ")} << Progress(WriteProgress, c, k - 1) << last);

    for (int i = 0; i < static_cast<int>(c.Items.size()); ++i) {
        const uint8_t address = c.Items[i].Address;
        // Item k itself reached the module unless its write request failed.
        const bool written = i < k - 1 || (i == k - 1 && where != Fault::WriteRequest);
        // A differing read-back alters the answer and not the module's memory, so item k counts as
        // written there. Nothing is rolled back after a fault.
        EXPECT_EQ(module.Model().ConfigByte(address), written ? c.Values[i] : factory[address])
            << "address " << int(address);
    }
    // The image holds all edited values, even those of items never sent, because the fields are
    // taken over before the first request.
    EXPECT_EQ(dialog->Config, edited);
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig());
    EXPECT_TRUE(dialog->isVisible());

    // Every button works again: the write can be repeated and now goes through (the fault
    // was bound to one Send call).
    const auto before = static_cast<std::ptrdiff_t>(module.Requests().size());
    statuses.clear();
    Click(*dialog, 1);
    // Skips the records of the first attempt. The repeat starts again at item 1, not at the item
    // that failed.
    EXPECT_EQ(
        std::vector<sim::Request>(module.Requests().begin() + before, module.Requests().end()),
        VerifiedWritesUpTo(c, static_cast<int>(c.Items.size())));
    EXPECT_EQ(statuses.last(), kWriteDone);
}

// A differing read-back is tried on the last item of each dialog too, so a write must not report
// success before its final comparison.
INSTANTIATE_TEST_SUITE_P(Items, WriteFaultTest,
                         ::testing::Values(FaultCase{&Form12Case(), 1, Fault::ReadBackDiffers},
                                           FaultCase{&Form12Case(), 2, Fault::ReadBackDiffers},
                                           FaultCase{&Form12Case(), 1, Fault::WriteRequest},
                                           FaultCase{&Form12Case(), 2, Fault::ReadBackRequest},
                                           FaultCase{&Form13Case(), 4, Fault::ReadBackDiffers},
                                           FaultCase{&Form13Case(), 7, Fault::ReadBackDiffers},
                                           FaultCase{&Form13Case(), 3, Fault::WriteRequest},
                                           FaultCase{&Form13Case(), 5, Fault::ReadBackRequest},
                                           FaultCase{&Form14Case(), 6, Fault::ReadBackDiffers},
                                           FaultCase{&Form14Case(), 12, Fault::ReadBackDiffers},
                                           FaultCase{&Form14Case(), 1, Fault::WriteRequest},
                                           FaultCase{&Form14Case(), 9, Fault::ReadBackRequest}));

}  // namespace
}  // namespace settings_test
