#pragma once
// What the doctor found: one line a check, in the order the checks ran, each marked good,
// a warning or a problem, with what to do about a warning or a problem.
#include <functional>
#include <string>
#include <vector>

namespace doctor {

enum class Mark { Good, Warning, Problem };

struct Finding {
    std::string Check;  // its name for tools ("permission"), never translated
    Mark Level = Mark::Good;
    std::string Text;  // what was found
    std::string Todo;  // what to do (the exact command where there is one); empty when good
};

class Report {
  public:
    void Good(const std::string& check, const std::string& text);
    void Warn(const std::string& check, const std::string& text, const std::string& todo);
    void Bad(const std::string& check, const std::string& text, const std::string& todo);
    void Add(Finding finding);

    const std::vector<Finding>& Findings() const { return findings_; }
    // The finding of `check`; null when it did not run.
    const Finding* Find(const std::string& check) const;
    // 0 when every check is good, 1 when any found a warning or a problem.
    int ExitCode() const;
    // `heard` hears each finding as it is added (a terminal shows it at once).
    void HearEach(std::function<void(const Finding&)> heard) { heard_ = std::move(heard); }

  private:
    std::vector<Finding> findings_;
    std::function<void(const Finding&)> heard_;
};

// "✓ settings file: ...", "✗ permission: ... → sudo usermod ...": one line.
std::string FindingLine(const Finding& finding);
// Every line, each ended by a newline.
std::string ReportText(const Report& report);
// {"checks": [{"check": "device", "mark": "good", "text": "...", "todo": ""}, ...],
//  "problems": N, "exit": 0}
// `key` and `json` (written by a JsonWriter) add a member of the caller's.
std::string ReportJson(const Report& report, const std::string& key = "",
                       const std::string& json = "");

}  // namespace doctor
