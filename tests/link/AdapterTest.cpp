// The library adapter against the in-process module: loading, binding, the Init of each kind,
// the order of the library calls, and the result codes with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/ResultCodes.h"
#include "link/Txxx417.h"
#include "protocol/ParamBlock.h"
#include "tests/support/InProcessModule.h"

namespace {

using Call = InProcessModule::Call;
using Names = std::vector<std::string>;

// Keeps the order of kExportSuffixes, so comparing the result with Lookups() checks the order of
// the lookups as well as the names.
std::vector<std::string> ExportNames(const std::string& prefix) {
    std::vector<std::string> names;
    for (const char* suffix : kExportSuffixes) names.push_back(prefix + suffix);
    return names;
}

// The valid kinds are 0 to 4, so 5 is the first one past the end and 255 the largest a uint8_t
// holds. The handle starts at 99 rather than 0, because a refused open must leave it untouched and
// a handle reset to 0 would otherwise go unnoticed.
TEST(LinkOpen, KindOutOfRangeLoadsNothing) {
    InProcessModule module;
    uint32_t handle = 99;
    for (uint8_t kind : {5, 6, 255}) {
        EXPECT_EQ(LinkOpen(kind, &handle, LinkParamBlock{}), kResultNotBound) << int(kind);
    }
    EXPECT_TRUE(module.Calls().empty());
    EXPECT_EQ(module.LoadedCount(), 0);
    EXPECT_EQ(handle, 99u);
}

// Each kind gets its own module, so the log and the lookups start empty and the link left open by
// the previous kind cannot show up in them. Lookups are recorded apart from the calls, which is
// why CallNames() holds just Load and Init.
TEST(LinkOpen, BindsTheSevenExportsOfTheKindInOrder) {
    for (uint8_t kind = 0; kind < kInterfaceKindCount; ++kind) {
        InProcessModule module;
        uint32_t handle = 0;
        EXPECT_EQ(LinkOpen(kind, &handle, LinkParamBlock{}), kResultOk) << int(kind);
        EXPECT_EQ(module.Lookups(), ExportNames(kInterfaceExportPrefixes[kind])) << int(kind);
        EXPECT_EQ(module.Calls().front(), (Call{"Load", {kind}})) << int(kind);
        EXPECT_EQ(module.CallNames(), (Names{"Load", "Init"})) << int(kind);
        EXPECT_EQ(handle, module.CurrentHandle());
        // Two zeros would satisfy the comparison above, so the handle is also required to be
        // non-zero.
        EXPECT_NE(handle, 0u);
    }
}

// Each kind's Init takes its own arguments: the value of word 0, nothing, or the block.
TEST(LinkOpen, CallsInitWithTheArgumentsOfTheKind) {
    const std::string ip = "10.0.0.7";
    // Words 1 and 2 are what Init must receive as numbers, 5001 and 1500. The address goes in as
    // text, and since a logged Call carries numbers only, it is checked separately through
    // InitIpText().
    LinkParamBlock lan{};
    StoreTextAddress(lan, ip.c_str());
    lan[1] = 5001;
    lan[2] = 1500;
    struct Case {
        uint8_t Kind;
        LinkParamBlock Params;
        std::vector<uint32_t> InitArgs;
    };
    // The PCI and USB rows pass a filled block, {7, 8}, and still expect no arguments: zeros there
    // would not show whether the adapter wrongly forwards words that these kinds do not take.
    const std::vector<Case> cases = {
        {ikStandardCom, {3}, {3}},    {ikIsaCard, {0x2A0}, {0x2A0}},       {ikPciCard, {7, 8}, {}},
        {ikUsbConverter, {7, 8}, {}}, {ikLanConverter, lan, {5001, 1500}},
    };
    for (const Case& c : cases) {
        InProcessModule module;
        uint32_t handle = 0;
        EXPECT_EQ(LinkOpen(c.Kind, &handle, c.Params), kResultOk);
        // An assertion rather than an expectation, because the next line indexes the second call
        // and must not run on a shorter log.
        ASSERT_EQ(module.Calls().size(), 2u);
        EXPECT_EQ(module.Calls()[1], (Call{"Init", c.InitArgs})) << int(c.Kind);
        if (c.Kind == ikLanConverter) {
            EXPECT_EQ(module.InitIpText(), ip);
        }
    }
}

// The code is 100 plus the kind, so a missing USB library (kind 3) gives 103. The log ends after
// Load: nothing was mapped, so there is nothing to unload.
TEST(LinkOpen, MissingFileGivesLoadFailedOfTheKind) {
    for (uint8_t kind = 0; kind < kInterfaceKindCount; ++kind) {
        InProcessModule module;
        module.FailLoad(true);
        uint32_t handle = 0;
        EXPECT_EQ(LinkOpen(kind, &handle, LinkParamBlock{}), 100u + kind);
        EXPECT_EQ(module.Calls(), (std::vector<Call>{{"Load", {kind}}}));
        EXPECT_EQ(module.LoadedCount(), 0);
    }
}

// Omits one export at a time, so a check that skips even one of them fails here. The library did
// load, so it has to be unloaded again, and Init is not reached, which leaves the handle at 0.
TEST(LinkOpen, AnyMissingExportUnloadsTheLibrary) {
    for (const char* suffix : kExportSuffixes) {
        InProcessModule module;
        module.OmitExport(suffix);
        uint32_t handle = 0;
        // A library that lacks an export gives 110 plus the kind, here 110 + 3. That keeps it
        // distinct from a file that could not be loaded, 103.
        EXPECT_EQ(LinkOpen(ikUsbConverter, &handle, LinkParamBlock{}), 113u) << suffix;
        EXPECT_EQ(module.Calls(), (std::vector<Call>{{"Load", {3}}, {"Unload", {3}}})) << suffix;
        EXPECT_EQ(module.LoadedCount(), 0);
        EXPECT_EQ(handle, 0u);
        // Nothing stays bound.
        EXPECT_EQ(LinkSetConfig(ikUsbConverter, 1, 9600, 200, 2), kResultNotBound);
    }
}

// After a failed Init the library stays loaded on purpose: codes below 100 get their text from the
// library itself, so unloading at once would lose the explanation of the failure.
TEST(LinkOpen, FailedInitKeepsTheLibraryBoundUntilTheNextOpen) {
    InProcessModule module;
    module.FailInit(drivers::rcPortMissing);
    uint32_t handle = 0;
    EXPECT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{}), drivers::rcPortMissing);
    EXPECT_EQ(module.LoadedCount(), 1);
    // Still bound: the library's own text of its failure is at hand.
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, drivers::rcPortMissing),
              drivers::ResultText(drivers::rcPortMissing));

    // The next open releases it before loading afresh, so it is never mapped twice.
    module.FailInit(drivers::rcOk);
    // Drops the first open from the log, so that the expected list starts with the Unload the
    // second open makes. Kind 0 must go before kind 1 is loaded.
    module.ClearLog();
    EXPECT_EQ(LinkOpen(ikIsaCard, &handle, LinkParamBlock{0x300}), kResultOk);
    EXPECT_EQ(module.Calls(),
              (std::vector<Call>{{"Unload", {0}}, {"Load", {1}}, {"Init", {0x300}}}));
    EXPECT_EQ(module.LoadedCount(), 1);
}

// The library kept after a failed Init is released by the next open even if that open is refused
// for its kind. Here kind 5 loads nothing, yet the last call is the Unload of kind 2.
TEST(LinkOpen, FailedInitIsReleasedEvenWhenTheNextKindIsOutOfRange) {
    InProcessModule module;
    module.FailInit(drivers::rcDeviceNotConfigured);
    uint32_t handle = 0;
    LinkOpen(ikPciCard, &handle, LinkParamBlock{});
    EXPECT_EQ(LinkOpen(5, &handle, LinkParamBlock{}), kResultNotBound);
    EXPECT_EQ(module.LoadedCount(), 0);
    EXPECT_EQ(module.Calls().back(), (Call{"Unload", {2}}));
}

// The counterpart of the failed Init: once Init has succeeded, a further open must not unload the
// library under the first link. The second open loads it again, so two are counted and the handles
// differ.
TEST(LinkOpen, ALibraryWithAnOpenLinkIsNotReleased) {
    InProcessModule module;
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_EQ(LinkOpen(ikPciCard, &first, LinkParamBlock{}), kResultOk);
    module.ClearLog();
    ASSERT_EQ(LinkOpen(ikPciCard, &second, LinkParamBlock{}), kResultOk);
    EXPECT_EQ(module.CallNames(), (Names{"Load", "Init"}));
    EXPECT_EQ(module.LoadedCount(), 2);
    EXPECT_NE(first, second);
}

// A refused open also drops the binding of the link opened before it. Even LinkClose with the
// right kind and handle then gives kResultNotBound, and Done is not called.
TEST(LinkOpen, OutOfRangeKindForgetsTheEntryPoints) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
    EXPECT_EQ(LinkOpen(7, &handle, LinkParamBlock{}), kResultNotBound);
    module.ClearLog();
    EXPECT_EQ(LinkSetConfig(ikPciCard, handle, 9600, 200, 2), kResultNotBound);
    EXPECT_EQ(LinkClose(ikPciCard, &handle), kResultNotBound);
    EXPECT_TRUE(module.Calls().empty());
}

// However the next open fails, the library bound before it is no longer reached.
TEST(LinkOpen, AFailedOpenLeavesNothingOfTheLibraryBoundBefore) {
    struct Case {
        const char* Name;
        uint8_t Kind;
        bool FailLoad;
        const char* Omitted;
        uint32_t Expected;
    };
    // One row for each stage at which an open can fail before Init: the range check, the loading
    // (100 + 3) and the binding of the exports (110 + 4).
    const std::vector<Case> cases = {
        {"kind out of range", 5, false, "", kResultNotBound},
        {"missing file", ikUsbConverter, true, "", 103},
        {"missing export", ikLanConverter, false, "_Done", 114},
    };
    for (const Case& c : cases) {
        InProcessModule module;
        uint32_t handle = 0;
        ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk) << c.Name;
        // Saved before the failing open, which is given the same variable, so the calls below use
        // the handle of the first link.
        const uint32_t opened = handle;
        // Both faults are set only after the PCI library has opened; set earlier, they could make
        // the first open fail instead.
        module.FailLoad(c.FailLoad);
        module.OmitExport(c.Omitted);
        EXPECT_EQ(LinkOpen(c.Kind, &handle, LinkParamBlock{}), c.Expected) << c.Name;
        // Clears what the two opens logged, so the final check covers just the four operations
        // that follow.
        module.ClearLog();
        RequestRecord request{};
        ReplyBuffer reply{};
        uint32_t extra = 0;
        uint32_t result = 0;
        CharArray text{};
        EXPECT_EQ(LinkSetConfig(ikPciCard, opened, 9600, 200, 2), kResultNotBound) << c.Name;
        EXPECT_EQ(LinkSend(ikPciCard, opened, &request, &reply, &extra, &result), kResultNotBound)
            << c.Name;
        // Code 5 is below 100 and so needs the library; a code such as 103 would be answered by
        // the adapter and prove nothing about the binding.
        EXPECT_EQ(LinkErrorText(ikPciCard, 5, text), kResultNotBound) << c.Name;
        EXPECT_EQ(LinkClose(ikPciCard, &handle), kResultNotBound) << c.Name;
        EXPECT_TRUE(module.Calls().empty()) << c.Name;
    }
}

// The values 7, 8 and 9 are all different, so swapped arguments would show in the log. They arrive
// unchanged, and the error returned is the library's own code: the adapter judges neither.
TEST(LinkSetConfig, ForwardsItsArgumentsAndTheLibraryResult) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{1}), kResultOk);
    module.ClearLog();
    EXPECT_EQ(LinkSetConfig(ikStandardCom, handle, 19200, 150, 2), kResultOk);
    module.FailSetConfig(drivers::rcUnsupportedSpeed);
    EXPECT_EQ(LinkSetConfig(ikStandardCom, handle, 7, 8, 9), drivers::rcUnsupportedSpeed);
    EXPECT_EQ(module.Calls(), (std::vector<Call>{{"SetConfig", {handle, 19200, 150, 2}},
                                                 {"SetConfig", {handle, 7, 8, 9}}}));
}

// The kind is tested on each operation, not just when opening: with a working library bound, kind
// 5 still gets kResultNotBound and the library sees no call.
TEST(LinkSetConfig, KindOutOfRangeCallsNothing) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{1}), kResultOk);
    module.ClearLog();
    EXPECT_EQ(LinkSetConfig(5, handle, 9600, 200, 2), kResultNotBound);
    RequestRecord request{};
    ReplyBuffer reply{};
    uint32_t extra = 0;
    uint32_t result = 0;
    EXPECT_EQ(LinkSend(5, handle, &request, &reply, &extra, &result), kResultNotBound);
    EXPECT_TRUE(module.Calls().empty());
}

// No open comes first here, so a valid kind alone is not enough. The refused LinkClose must also
// leave the caller's handle at 1 instead of zeroing it.
TEST(LinkOperations, NothingBoundGivesNotBound) {
    InProcessModule module;
    uint32_t handle = 1;
    RequestRecord request{};
    ReplyBuffer reply{};
    uint32_t extra = 0;
    uint32_t result = 0;
    EXPECT_EQ(LinkSetConfig(ikStandardCom, 1, 9600, 200, 2), kResultNotBound);
    EXPECT_EQ(LinkSend(ikStandardCom, 1, &request, &reply, &extra, &result), kResultNotBound);
    EXPECT_EQ(LinkClose(ikStandardCom, &handle), kResultNotBound);
    EXPECT_EQ(handle, 1u);
    EXPECT_TRUE(module.Calls().empty());
}

TEST(LinkClose, CallsDoneOnceAndUnloads) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikLanConverter, &handle, LinkParamBlock{}), kResultOk);
    // LinkClose sets the handle to 0, so its value is kept for comparison with the argument of
    // Done.
    const uint32_t opened = handle;
    module.ClearLog();
    EXPECT_EQ(LinkClose(ikLanConverter, &handle), kResultOk);
    // Done has to come before Unload, since it is a function of the library being unloaded.
    EXPECT_EQ(module.Calls(), (std::vector<Call>{{"Done", {opened}}, {"Unload", {4}}}));
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(module.LoadedCount(), 0);

    // After closing nothing is bound any more.
    module.ClearLog();
    EXPECT_EQ(LinkClose(ikLanConverter, &handle), kResultNotBound);
    EXPECT_EQ(LinkSetConfig(ikLanConverter, opened, 9600, 200, 2), kResultNotBound);
    EXPECT_TRUE(module.Calls().empty());
}

// Done refuses a handle it does not know, and LinkClose returns that code. The library is unloaded
// all the same, so a failed close leaves nothing loaded.
TEST(LinkClose, PassesOnTheResultOfDone) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
    uint32_t stale = handle + 1;
    EXPECT_EQ(LinkClose(ikPciCard, &stale), drivers::rcInvalidHandle);
    EXPECT_EQ(module.LoadedCount(), 0);
}

// An out-of-range kind must not cost the caller the link: the binding survives the refused close,
// as the last line shows by closing properly with the same handle.
TEST(LinkClose, KindOutOfRangeLeavesTheLibraryLoaded) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
    module.ClearLog();
    EXPECT_EQ(LinkClose(5, &handle), kResultNotBound);
    EXPECT_TRUE(module.Calls().empty());
    EXPECT_EQ(module.LoadedCount(), 1);
    EXPECT_EQ(LinkClose(ikPciCard, &handle), kResultOk);
}

// The inner block ends the life of the first module, with its link still open, before the second
// is created. The second must find nothing bound, and its empty log shows that no Unload for the
// old library is sent to the new loader.
TEST(LibraryLoader, ChangingTheLoaderReleasesWhatTheOldOneLoaded) {
    {
        InProcessModule first;
        uint32_t handle = 0;
        ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
    }
    InProcessModule second;
    EXPECT_EQ(LinkSetConfig(ikPciCard, 1, 9600, 200, 2), kResultNotBound);
    EXPECT_TRUE(second.Calls().empty());
}

// ---------------------------------------------------------------------------------------------
// Texts of the result codes

TEST(LinkErrorText, AdapterCodesNameTheLibraryOfTheCodeWhateverTheKind) {
    // The last digit picks the library: 100 to 104 for a failed load, 110 to 114 for a bad
    // library. The other rows probe the gap between the two ranges, the first code after them and
    // the largest value, which all give the text for an unknown code.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {100, "chyba inicializace knihovny TCOM417.DLL"},
        {101, "chyba inicializace knihovny TPCI417.DLL"},
        {102, "chyba inicializace knihovny TPCI1417.DLL"},
        {103, "chyba inicializace knihovny TUSB1417.DLL"},
        {104, "chyba inicializace knihovny TRQ1417.DLL"},
        {110, "chybná knihovna TCOM417.DLL"},
        {111, "chybná knihovna TPCI417.DLL"},
        {112, "chybná knihovna TPCI1417.DLL"},
        {113, "chybná knihovna TUSB1417.DLL"},
        {114, "chybná knihovna TRQ1417.DLL"},
        {105, "neznámý chybový kód"},
        {107, "neznámý chybový kód"},
        {109, "neznámý chybový kód"},
        {115, "neznámý chybový kód"},
        {200, "neznámý chybový kód"},
        {255, "neznámý chybový kód"},
        {0xFFFFFFFF, "neznámý chybový kód"},
    };
    InProcessModule module;  // nothing loaded: these texts need no library
    // Kind 5 is out of range and still succeeds, because the adapter answers codes from 100 up
    // before the kind matters.
    for (uint8_t kind : {0, 3, 5}) {
        for (const auto& [code, text] : cases) {
            CharArray array;
            // Filled beforehand so that characters left over from the old content would spoil the
            // comparison if the text were not properly ended.
            array.fill('?');
            EXPECT_EQ(LinkErrorText(kind, code, array), kResultOk) << code;
            EXPECT_EQ(array[0], 0u);
            EXPECT_EQ(CharArrayToText(array), text) << code << " kind " << int(kind);
        }
    }
    EXPECT_TRUE(module.Calls().empty());
}

// Codes below 100 belong to the library, 99 being the last of them. With nothing bound, the array
// must keep its content, so callers have to look at the result before they use the text.
TEST(LinkErrorText, LibraryCodesWithNothingBoundLeaveTheArrayAsItWas) {
    InProcessModule module;
    for (uint32_t code : {0u, 5u, 10u, 99u}) {
        CharArray array;
        array.fill(0x1234);
        const CharArray before = array;
        EXPECT_EQ(LinkErrorText(ikStandardCom, code, array), kResultNotBound) << code;
        EXPECT_EQ(array, before) << code;
    }
    // LinkResultText returns no result code, so a text that cannot be had comes back as an empty
    // string.
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, 5), "");
}

// The adapter passes on each code below 100 without judging it: even 99 reaches the library's
// Error, and whatever text the library gives is returned.
TEST(LinkErrorText, LibraryCodesAskTheLibrary) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikUsbConverter, &handle, LinkParamBlock{}), kResultOk);
    module.ClearLog();
    for (uint32_t code : {0u, 1u, 5u, 99u}) {
        CharArray array{};
        EXPECT_EQ(LinkErrorText(ikUsbConverter, code, array), kResultOk);
        EXPECT_EQ(CharArrayToText(array), drivers::ResultText(code)) << code;
    }
    EXPECT_EQ(module.Calls(),
              (std::vector<Call>{{"Error", {0}}, {"Error", {1}}, {"Error", {5}}, {"Error", {99}}}));

    // The kind is only tested for its range.
    module.ClearLog();
    // The bound library is the USB one, yet asking with ikStandardCom reaches it: the text comes
    // from whichever library is bound, not from the one the kind names.
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, 4), drivers::ResultText(4));
    CharArray array{};
    EXPECT_EQ(LinkErrorText(5, 4, array), kResultNotBound);
    // Two texts were asked for but one Error is logged, since kind 5 is refused before the library
    // is called.
    EXPECT_EQ(module.Calls(), (std::vector<Call>{{"Error", {4}}}));
}

// Runs without creating a module at all. Code 112 is 110 + 2 and 104 is 100 + 4, so both name a
// library other than that of the kind passed in.
TEST(LinkResultText, AdapterCodesNeedNoLibrary) {
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, 112), "chybná knihovna TPCI1417.DLL");
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, 104),
              "chyba inicializace knihovny TRQ1417.DLL");
}

}  // namespace
