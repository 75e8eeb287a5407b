/*
 * Turns one write request into a text line for the log and, when a file was named, a JSON line
 * appended to it. Record does both in that order, so the log has its line even if the file fails.
 * The mutex covers the append and failed_, while the logging of the line itself runs outside it.
 */
#include "gateway/WriteAudit.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gateway/ClientRoles.h"
#include "platform/LocalTime.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

std::string Hex(uint32_t word) {
    // "0x", eight digits and the terminator make 11 characters.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

const char* OutcomeWord(AuditedWrite::Outcome outcome) {
    switch (outcome) {
        case AuditedWrite::Outcome::Written:
            return "written";
        case AuditedWrite::Outcome::Refused:
            return "refused";
        case AuditedWrite::Outcome::Failed:
            break;
    }
    return "failed";
}

}  // namespace

std::string AuditLine(const AuditedWrite& write) {
    std::string who = write.Client;
    if (write.Tls)
        who = Format(Tr("%s (subject \"%s\", role %s)"),
                     {write.Client, Printable(write.Subject),
                      write.Role ? "\"" + Printable(*write.Role) + "\"" : Tr("none")});
    const std::string what = Format(Tr("audit: write from %s, unit %s, coils %s to %s (mask %s)"),
                                    {who, std::to_string(write.Unit), CoilList(write.Mask),
                                     Hex(write.Values & write.Mask), Hex(write.Mask)});
    switch (write.Result) {
        case AuditedWrite::Outcome::Written:
            return Format(Tr("%s: written"), {what});
        case AuditedWrite::Outcome::Refused:
            return Format(Tr("%s: refused: %s"), {what, write.Detail});
        case AuditedWrite::Outcome::Failed:
            break;
    }
    return Format(Tr("%s: failed: %s"), {what, write.Detail});
}

std::string AuditJson(const AuditedWrite& write, const std::string& time) {
    JsonWriter json;
    json.BeginObject().String("time", time).String("client", write.Client).Bool("tls", write.Tls);
    // A plain connection has neither key, while a TLS client without a role has "role" as null, so
    // a reader can tell the two apart.
    if (write.Tls) {
        json.String("subject", write.Subject).Key("role");
        if (write.Role)
            json.String(*write.Role);
        else
            json.Null();
    }
    json.Int("unit", write.Unit)
        .String("coils", CoilList(write.Mask))
        .Int("mask", write.Mask)
        .Int("word", write.Values & write.Mask)
        .String("outcome", OutcomeWord(write.Result));
    if (!write.Detail.empty()) json.String("detail", write.Detail);
    json.EndObject();
    return json.Text();
}

WriteAudit::WriteAudit(const std::string& jsonFile) : path_(jsonFile) {
    if (path_.empty()) return;
    // O_APPEND puts every write at the current end of the file, even when another process appends
    // too; 0600 applies only when the file is created here.
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0)
        throw UsageError(
            Format(Tr("serve --audit: cannot open %s: %s"), {path_, std::strerror(errno)}));
}

WriteAudit::~WriteAudit() {
    if (fd_ >= 0) close(fd_);
}

void WriteAudit::Record(const AuditedWrite& write, const Log& log) {
    log(AuditLine(write));
    if (fd_ < 0) return;
    const std::string line = AuditJson(write, platform::IsoTimeNow()) + "\n";
    const std::lock_guard<std::mutex> lock(mutex_);
    // One write() a line, so that lines of appenders never mix.
    const ssize_t written = ::write(fd_, line.data(), line.size());
    // A short write counts as a failure and the rest is not retried. A full append clears failed_,
    // so a later failure is reported again.
    if (written == static_cast<ssize_t>(line.size())) {
        failed_ = false;
        return;
    }
    // Only the first of a run of failures is logged. `log` is called with mutex_ held here, so it
    // must not call Record on this object.
    if (!failed_)
        log(Format(Tr("cannot append to the audit file %s: %s"),
                   {path_, written < 0 ? std::strerror(errno) : Tr("the disk is full")}));
    failed_ = true;
}

}  // namespace ctl
