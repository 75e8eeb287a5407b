/*
 * Collects the doctor's findings in the order they are added, hands each to a listener at once,
 * and afterwards renders the whole list as text or JSON. Good, Warn and Bad all go through Add,
 * the one place where the list grows. The exit code and both renderings are worked out from that
 * list on each call, so they reflect the findings added up to then.
 */
#include "doctor/Report.h"

#include "service/Json.h"

namespace doctor {

void Report::Good(const std::string& check, const std::string& text) {
    Add({check, Mark::Good, text, ""});
}

void Report::Warn(const std::string& check, const std::string& text, const std::string& todo) {
    Add({check, Mark::Warning, text, todo});
}

void Report::Bad(const std::string& check, const std::string& text, const std::string& todo) {
    Add({check, Mark::Problem, text, todo});
}

void Report::Add(Finding finding) {
    findings_.push_back(std::move(finding));
    // The argument has been moved from, so the listener gets the stored finding. That reference
    // holds only until the next Add, which may move the list.
    if (heard_) heard_(findings_.back());
}

// Gives the first finding when a name occurs twice. The pointer is into the list, so a later Add
// can invalidate it.
const Finding* Report::Find(const std::string& check) const {
    for (const Finding& finding : findings_)
        if (finding.Check == check) return &finding;
    return nullptr;
}

int Report::ExitCode() const {
    for (const Finding& finding : findings_)
        if (finding.Level != Mark::Good) return 1;
    return 0;
}

namespace {

const char* MarkSign(Mark mark) {
    switch (mark) {
        case Mark::Good:
            return "✓";
        case Mark::Warning:
            return "!";
        // Problem leaves the switch for the return below, which also covers a value outside the
        // enum.
        case Mark::Problem:
            break;
    }
    return "✗";
}

const char* MarkName(Mark mark) {
    switch (mark) {
        case Mark::Good:
            return "good";
        case Mark::Warning:
            return "warning";
        case Mark::Problem:
            break;
    }
    return "problem";
}

}  // namespace

std::string FindingLine(const Finding& finding) {
    std::string line = std::string(MarkSign(finding.Level)) + " " + finding.Text;
    if (!finding.Todo.empty()) line += " → " + finding.Todo;
    return line;
}

std::string ReportText(const Report& report) {
    std::string text;
    for (const Finding& finding : report.Findings()) text += FindingLine(finding) + "\n";
    return text;
}

std::string ReportJson(const Report& report, const std::string& key, const std::string& extra) {
    ctl::JsonWriter json;
    json.BeginObject().Key("checks").BeginArray();
    int problems = 0;
    for (const Finding& finding : report.Findings()) {
        // Warnings count here too, in step with ExitCode: one warning and one problem give
        // "problems" 2 and "exit" 1.
        if (finding.Level != Mark::Good) ++problems;
        json.BeginObject()
            .String("check", finding.Check)
            .String("mark", MarkName(finding.Level))
            .String("text", finding.Text)
            .String("todo", finding.Todo)
            .EndObject();
    }
    json.EndArray().Int("problems", problems).Int("exit", report.ExitCode());
    if (!key.empty()) json.Key(key).Written(extra);
    json.EndObject();
    return json.Text();
}

}  // namespace doctor
