// The log of writes against rq270-sim on both paths: each writing command of rq270ctl leaves
// one record with its items' old and new values, a failed and an interrupted write are
// recorded so, rq270ctl audit shows them with its filters, and a torn line costs only itself.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/LocalTime.h"
#include "service/JsonReader.h"
#include "tests/cli/CtlFixture.h"

namespace {

using namespace ctl_test;
using Clock = std::chrono::steady_clock;

// What a test compares of one changed item in a record. Items builds these from a record's JSON,
// Find picks one by its key, and equality takes in the key and both values, so a record with the
// right key but a wrong old value still fails.
struct Item {
    std::string key;
    // Empty when the record gives no old value as a string, as for write dout. That is different
    // from an old value that is an empty string.
    std::optional<std::string> old;
    std::string now;
    bool operator==(const Item& o) const { return key == o.key && old == o.old && now == o.now; }
};

// GoogleTest prints a mismatch through this; without it a failed comparison would show the raw
// bytes of the struct. It must stay in the namespace of Item to be found.
std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << item.key << " " << item.old.value_or("(none)") << " -> " << item.now;
}

class CtlAudit : public CtlTest {
  protected:
    CtlAudit() { speed = 115200; }

    // Starts the module anew with other options; those of the earlier start are not carried over.
    // The file at LogPath is removed while no module runs. The log of writes is kept, so records
    // from before the restart still count.
    void Restart(std::vector<std::string> extra = {}) {
        sim.Stop();
        std::remove(LogPath().c_str());
        StartModule(std::move(extra));
    }
    // The records of the log, each a JSON object; a line that is none fails the test.
    std::vector<ctl::JsonValue> Records() const {
        std::vector<ctl::JsonValue> records;
        for (const std::string& line : Lines(WritesLog())) {
            ctl::JsonValue record;
            std::string error;
            // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The
            // record is added even after a parse error, so the number of records stays the number
            // of lines.
            EXPECT_TRUE(ctl::ParseJson(line, record, error)) << error << ": " << line;
            records.push_back(record);
        }
        return records;
    }
    static std::vector<Item> Items(const ctl::JsonValue& record) {
        std::vector<Item> items;
        const ctl::JsonValue* all = record.Find("items");
        // A record without items gives an empty list, which then fails the caller's check on the
        // count.
        if (all == nullptr) return items;
        for (const ctl::JsonValue& i : all->Items) {
            const ctl::JsonValue* old = i.Find("old");
            items.push_back({i.StringAt("key"),
                             old != nullptr && old->Type == ctl::JsonValue::StringValue
                                 ? std::optional<std::string>(old->Text)
                                 : std::nullopt,
                             i.StringAt("new")});
        }
        return items;
    }
    // The pointer goes into the caller's vector and is good only as long as that vector is; null
    // means no item has the key.
    static const Item* Find(const std::vector<Item>& items, const std::string& key) {
        for (const Item& i : items)
            if (i.key == key) return &i;
        return nullptr;
    }
    // Serves both as the expected text of a record and as the value for --module. The UDP form
    // holds the port of the running module, so call it after StartModule and do not keep it over a
    // restart.
    std::string Described() const {
        return GetParam() == Path::Udp
                   ? "RQ-1417 127.0.0.1:" + std::to_string(sim.Port()) + ", address 7"
                   : "COM1, address 7";
    }
    // The effective user's name, or the bare number where the system has no entry for that user.
    static std::string User() {
        const passwd* entry = ::getpwuid(::geteuid());
        return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
    }
};

TEST_P(CtlAudit, EachWritingCommandLeavesOneRecordWithItsOldAndNewValues) {
    StartModule({"--ain", "2=9.4", "--status", "0x5"});
    // Taken before the first write, so that the restore below has the starting values to go back
    // to.
    ASSERT_EQ(Ctl({"config", "backup", dir.File("factory.txt")}).ExitCode, 0);
    EXPECT_EQ(WritesLog(), "") << "a read leaves no record";
    // The order matters, as all cases run against one module: the old values of config restore are
    // the new ones config set has just left. Setting ain.2.unit also records ain.2.range,
    // unchanged, because the two share one configuration byte; with dout.initial that makes 3
    // items.
    const struct {
        std::vector<std::string> command;
        const char* name;        // the record's command
        std::size_t items;       // how many
        std::vector<Item> some;  // among them
    } cases[] = {
        {{"config", "set", "ain.2.unit=%", "dout.initial=0x80000001"},
         "config set",
         3,
         {{"ain.2.range", "10V", "10V"},
          {"ain.2.unit", "V,mA", "%"},
          {"dout.initial", "0x00000000", "0x80000001"}}},
        {{"config", "restore", dir.File("factory.txt")},
         "config restore",
         30,
         {{"ain.2.unit", "%", "V,mA"},
          {"dout.initial", "0x80000001", "0x00000000"},
          {"address", "7", "7"}}},
        {{"calibrate", "2", "voltage", "9.5"},
         "calibrate",
         3,
         {{"ain.2.range", "10V", "10V"}, {"cal.2.voltage", "0", "11"}}},
        {{"write", "dout", "0x105"}, "write dout", 1, {{"dout", std::nullopt, "0x00000105"}}},
        {{"clear-status"}, "clear-status", 1, {{"status", "0x00000005", "0x00000000"}}},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        const CtlResult r = Ctl(c.command);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        const std::vector<ctl::JsonValue> records = Records();
        // The log grows by one record a command, so after the third case it must hold 3. Stopping
        // here on a mismatch also keeps back() off an empty list.
        ASSERT_EQ(records.size(), ++count) << "one record a write";
        const ctl::JsonValue& record = records.back();
        EXPECT_EQ(record.StringAt("program"), "rq270ctl");
        EXPECT_EQ(record.StringAt("command"), c.name);
        EXPECT_EQ(record.StringAt("module"), Described());
        EXPECT_EQ(record.StringAt("link"), Described());
        EXPECT_EQ(record.StringAt("user"), User());
        EXPECT_EQ(record.StringAt("outcome"), "done");
        EXPECT_EQ(record.Find("message"), nullptr);
        ASSERT_NE(record.Find("pid"), nullptr);
        EXPECT_GT(record.Find("pid")->Number, 0);
        int64_t at = 0;
        ASSERT_TRUE(platform::ParseIsoTime(record.StringAt("time"), at)) << record.StringAt("time");
        // The second of slack lets a time cut to whole seconds pass: a command begun at
        // 12:00:05.900 and recorded as 12:00:05 is 900 ms early. The minute above leaves room for
        // a slow run.
        EXPECT_GE(at, before - 1000);
        EXPECT_LE(at, before + 60000);
        const std::vector<Item> items = Items(record);
        EXPECT_EQ(items.size(), c.items);
        for (const Item& expected : c.some) {
            const Item* found = Find(items, expected.key);
            ASSERT_NE(found, nullptr) << expected.key;
            EXPECT_EQ(*found, expected);
        }
    }
}

TEST_P(CtlAudit, AFailedAndAnInterruptedWriteAreRecordedSoWithTheirMessages) {
    // Configuration address 36 reads back 0x12 whatever is written.
    StartModule({"--stuck-config", "36=18"});
    const CtlResult failed = Ctl({"config", "set", "din.negation=0"});
    EXPECT_EQ(failed.ExitCode, 1);
    std::vector<ctl::JsonValue> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].StringAt("outcome"), "failed");
    EXPECT_TRUE(Contains(records[0].StringAt("message"),
                         "verification failed at din.negation (configuration address 36)"))
        << records[0].StringAt("message");
    // The old value already has the stuck byte: 18 is 0x12, in bits 8 to 15 of the word. The new
    // value is the one asked for, not what the module holds after the failure.
    EXPECT_EQ(*Find(Items(records[0]), "din.negation"),
              (Item{"din.negation", "0xFFFF12FF", "0x00000000"}));

    // Interrupted after the second byte: slow replies, the signal at the second write.
    Restart({"--delay-ms", "100"});
    CtlProcess ctl;
    ASSERT_TRUE(ctl.Start(Args({"--timeout", "5000", "--udp-timeout", "5000", "config", "set",
                                "ain.2.unit=%", "dout.initial=0x80000001"}),
                          Environment()));
    const auto bound = Clock::now() + std::chrono::seconds(20);
    // Counts the write requests the module has logged; command 103 writes a configuration byte,
    // 102 reads one.
    const auto writes = [this] {
        int n = 0;
        for (const std::string& r : Requests()) n += Contains(r, " command=103 ") ? 1 : 0;
        return n;
    };
    // Polling each millisecond against a delay of 100 ms lets the signal arrive while the second
    // write is still being answered. The total of 5 bytes is the one shared by unit and range and
    // the four of dout.initial. The bound turns a module that never sees two writes into a failed
    // test, not a hang.
    while (writes() < 2 && Clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ctl.Interrupt();
    const CtlResult r = ctl.Wait();
    // 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(r.ExitCode, 130) << r.Err;
    records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].StringAt("outcome"), "interrupted");
    EXPECT_TRUE(Contains(records[1].StringAt("message"), "interrupted after 2 of 5 bytes"))
        << records[1].StringAt("message");

    // The table shows what changed, and the message under a write that did not finish.
    const CtlResult audit = Ctl({"audit"});
    ASSERT_EQ(audit.ExitCode, 0) << audit.Err;
    const std::vector<std::string> lines = Lines(audit.Out);
    // The heading, then two lines for each of the two writes: its row and its message.
    ASSERT_EQ(lines.size(), 5u) << audit.Out;
    EXPECT_EQ(lines[0].rfind("TIME ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "rq270ctl config set")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "failed")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "din.negation 0xFFFF12FF -> 0x00000000")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], "    verification failed at din.negation")) << lines[2];
    EXPECT_TRUE(Contains(lines[3], "interrupted")) << lines[3];
    // The unchanged item is ain.2.range, counted and not listed. The row gives the values asked
    // for, though the write stopped after 2 of its 5 bytes.
    EXPECT_TRUE(Contains(lines[3],
                         "ain.2.unit V,mA -> %, dout.initial 0x00000000 -> 0x80000001, "
                         "1 unchanged"))
        << lines[3];
    EXPECT_TRUE(Contains(lines[4], "    interrupted after 2 of 5 bytes")) << lines[4];
}

TEST_P(CtlAudit, AuditSelectsByModuleAndTimeAndGivesTheRecordsAsTheyAreKept) {
    StartModule();
    for (const char* value : {"5V", "2V", "1V"}) {
        ASSERT_EQ(Ctl({"config", "set", std::string("ain.0.range=") + value}).ExitCode, 0);
        // Keeps the times of the records apart, since --since is tested below with those very
        // times.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<ctl::JsonValue> records = Records();
    ASSERT_EQ(records.size(), 3u);

    const CtlResult json = Ctl({"--json", "audit"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_EQ(json.Out, WritesLog());

    // The bound of --since is inclusive: the time of the second record selects that one and the
    // third, 2 rows.
    const struct {
        std::vector<std::string> options;
        std::size_t rows;
    } cases[] = {
        {{}, 3},
        {{"--module", Described()}, 3},
        {{"--module", "press-a"}, 0},
        {{"--since", records[1].StringAt("time")}, 2},
        {{"--since", records[2].StringAt("time")}, 1},
        {{"--since", "2000-01-01"}, 3},
        {{"--since", "2999-01-01T00:00"}, 0},
        {{"--module", Described(), "--since", records[1].StringAt("time")}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {"audit"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const CtlResult r = Ctl(command);
        SCOPED_TRACE(r.Out + r.Err);
        ASSERT_EQ(r.ExitCode, 0);
        const std::vector<std::string> lines = Lines(r.Out);
        // The heading comes only with rows: 3 records give 4 lines, none gives an empty output and
        // a note on standard error, still with exit code 0.
        EXPECT_EQ(lines.size(), c.rows == 0 ? 0 : c.rows + 1);
        if (c.rows == 0) {
            EXPECT_TRUE(Contains(r.Err, "none of the 3 records of ")) << r.Err;
        } else {
            // Rows run from oldest to newest, and each selection that is not empty includes the
            // third write.
            EXPECT_TRUE(Contains(lines.back(), "ain.0.range 2V -> 1V")) << lines.back();
        }
        std::vector<std::string> asJson = {"--json"};
        asJson.insert(asJson.end(), command.begin(), command.end());
        // JSON has no heading, so its lines are exactly the selected records.
        EXPECT_EQ(Lines(Ctl(asJson).Out).size(), c.rows);
    }
    const CtlResult bad = Ctl({"audit", "--since", "yesterday"});
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(Contains(bad.Err, "--since must be a date")) << bad.Err;
}

TEST_P(CtlAudit, ATornLineCostsOnlyItself) {
    StartModule();
    EXPECT_EQ(Ctl({"audit"}).ExitCode, 0) << "no log yet is no fault";
    ASSERT_EQ(Ctl({"config", "set", "ain.0.range=5V"}).ExitCode, 0);
    // A writer killed in the middle of its line, and a line edited by hand into no record.
    const std::string whole = WritesLog();
    dir.Write("state/rq270/writes.log", whole + "{\"no\": \"record\"}\n{\"time\": \"2027-01-");
    ASSERT_EQ(Ctl({"config", "set", "ain.0.range=2V"}).ExitCode, 0);
    const std::vector<std::string> lines = Lines(WritesLog());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "{\"time\": \"2027-01-") << "the torn line was ended, not continued";
    ctl::JsonValue last;
    std::string error;
    EXPECT_TRUE(ctl::ParseJson(lines[3], last, error)) << error;

    const CtlResult audit = Ctl({"audit"});
    EXPECT_EQ(audit.ExitCode, 0);
    EXPECT_EQ(Lines(audit.Out).size(), 3u) << audit.Out;
    EXPECT_TRUE(Contains(audit.Err, "writes.log: line 2 is no whole record of a write, skipped"))
        << audit.Err;
    EXPECT_TRUE(Contains(audit.Err, "writes.log: line 3 is no whole record of a write, skipped"))
        << audit.Err;
    // A torn line at the very end is skipped the same way.
    dir.Write("state/rq270/writes.log", WritesLog() + "{\"time\": ");
    const CtlResult torn = Ctl({"--json", "audit"});
    EXPECT_EQ(torn.ExitCode, 0);
    EXPECT_EQ(Lines(torn.Out).size(), 2u);
    EXPECT_TRUE(Contains(torn.Err, "line 5 is no whole record")) << torn.Err;
}

// Described takes every value other than Udp for the serial port, so a further path here needs its
// own text there.
INSTANTIATE_TEST_SUITE_P(BothPaths, CtlAudit, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
