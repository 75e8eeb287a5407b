/*
 * Puts the outcome of a write to the module's configuration memory into one line of text for the
 * user. The head is chosen by how the transfer ended, and a clause for each half-written setting
 * follows, joined by "; ". Wording goes through Tr before Format fills in the values, so the
 * arguments must keep the order of the %s marks.
 */
#include "service/WriteStory.h"

#include "link/ConfigMemory.h"
#include "service/MessageText.h"

namespace ctl {

// Where settings have keys at the address they come first, as "KEY (configuration address 12)";
// otherwise the address stands alone.
std::string ItemName(uint8_t address) {
    const std::string keys = rqlink::SettingKeysAt(address);
    const std::string where = Format(Tr("configuration address %s"), {std::to_string(address)});
    return keys.empty() ? where : keys + " (" + where + ")";
}

namespace {

std::string Number(std::size_t n) {
    return std::to_string(n);
}

// The settings the write stopped inside of, with what the module holds of them.
std::string HalfWrittenText(const rqlink::WriteAccount& a) {
    std::string text;
    for (const rqlink::WriteAccount::Setting& s : a.HalfWritten) {
        text += "; ";
        // An empty Held means the read-back gave nothing, so the text says "may be" and names no
        // value.
        text += s.Held ? Format(Tr("%s is half written: the module holds %s instead of %s"),
                                {s.Key, *s.Held, s.Intended})
                       : Format(Tr("%s may be half written: what the module holds of it could "
                                   "not be read back"),
                                {s.Key});
    }
    return text;
}

std::string HeadText(const rqlink::WriteAccount& a, const std::string& resultText) {
    const std::string count = Number(a.Count);
    switch (a.Outcome) {
        case rqlink::TransferEnd::Stopped:
            return Format(Tr("interrupted after %s of %s bytes, each written and verified; "
                             "the last written was %s, nothing after it"),
                          {Number(a.Verified), count, ItemName(a.Last ? a.Last->Address : 0)});
        // Needs Wrote to be set. Verified counts the bytes before the failing one: 3 of 8 means
        // the fourth did not read back as written.
        case rqlink::TransferEnd::Mismatch:
            return Format(
                       Tr("verification failed at %s: wrote %s, the module read back %s"),
                       {ItemName(a.Wrote->Address), Number(a.Wrote->Value), Number(a.ReadBack)}) +
                   "; " +
                   Format(Tr("%s of %s bytes before it are written and verified, none after it"),
                          {Number(a.Verified), count});
        case rqlink::TransferEnd::Failed:
            // CheckFailedAt parts two failures: when set, every byte was written and only the
            // final read broke off; when not, a write failed and InFlight must be set.
            if (a.CheckFailedAt)
                return Format(Tr("all %s bytes were written and verified, but the final read "
                                 "of %s failed (%s), so the module's memory is not confirmed"),
                              {count, ItemName(*a.CheckFailedAt), resultText});
            return Format(Tr("writing %s failed (%s)"),
                          {ItemName(a.InFlight->Address), resultText}) +
                   "; " +
                   Format(Tr("%s of %s bytes before it are written and verified, none after it"),
                          {Number(a.Verified), count}) +
                   "; " +
                   Format(Tr("the module may or may not have taken that byte (%s)"),
                          {Number(a.InFlight->Value)});
        // Each byte passed its own check, yet the final read differed, so the settings are listed
        // with held and written values, "?" where none was read.
        case rqlink::TransferEnd::Changed: {
            std::string text =
                Format(Tr("all %s bytes were written and verified, but the final read found "
                          "them otherwise"),
                       {count});
            for (const rqlink::WriteAccount::Setting& s : a.Changed)
                text += "; " + Format(Tr("%s: the module holds %s, written was %s"),
                                      {s.Key, s.Held.value_or("?"), s.Intended});
            return text;
        }
        // Leaves the switch for the plain success text below.
        case rqlink::TransferEnd::Done:
            break;
    }
    return Format(Tr("all %s bytes written and verified"), {count});
}

}  // namespace

// Half-written settings are added whatever the outcome, and an empty list adds nothing; resultText
// shows only for a failed transfer.
std::string WriteStory(const rqlink::WriteAccount& account, const std::string& resultText) {
    return HeadText(account, resultText) + HalfWrittenText(account);
}

}  // namespace ctl
