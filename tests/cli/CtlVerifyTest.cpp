// rq270ctl verify against rq270-sim on both paths, the input set through the module's console
// before each test point: pass and fail against the tolerance with the errors as computed by
// hand, as found -> calibrate -> as left in one record, the certificate's text, the history
// with its drift, and an interrupted run that leaves no record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "report/Document.h"
#include "service/Verification.h"
#include "service/VerificationStore.h"
#include "tests/cli/CtlFixture.h"

namespace ctl_test {
namespace {

// Verify passes this as --samples and also counts on it when it waits for a point, so both sides
// must use the same number.
constexpr int kSamples = 3;

// The tests run the rq270ctl process against the simulated module and keep the two in step by
// watching the module's request log. The reference readings go in through a FIFO, the physical
// inputs through the console, and the results are read back from the record files.
class CtlVerify : public CtlTest {
  protected:
    // Both the --records argument and Stored() use this path, so a test reads back just what its
    // own commands wrote there.
    std::string Records() const { return dir.File("records"); }

    // XDG_DATA_HOME is the base directory for a user's data. Pointing it into the test directory
    // keeps a command without --records away from the data of whoever runs the tests.
    std::vector<std::string> VerifyEnvironment() const {
        std::vector<std::string> environment = Environment();
        environment.push_back("XDG_DATA_HOME=" + dir.File("data"));
        return environment;
    }

    // Sets input `input` of the module to `physical` (volts or amperes) and waits until the
    // module shows it, so that the next reading is of the new value.
    void SetInput(int input, double physical) {
        char command[64];
        // Nine significant digits carry the tests' values unchanged, such as 0.01414 or 9.036. A
        // value that needs more digits is rounded here, and may then differ from `physical` by
        // more than the comparison below accepts.
        std::snprintf(command, sizeof command, "ain %d %.9g", input, physical);
        // An ASSERT_ in a helper returns from the helper only. The test is marked as failed, but
        // Verify goes on with its point.
        ASSERT_TRUE(sim.Console(command));
        ASSERT_TRUE(sim.Console("show"));
        // The trailing space ends the number, so that AIN1 would not also match a name such as
        // AIN10.
        const std::string prefix = "AIN" + std::to_string(input) + " ";
        std::string line;
        // Lines of other inputs, and lines that still show an older value of this input, are
        // passed over. The loop ends without a match only when ReadLine gives no further line.
        while (sim.ReadLine(line)) {
            if (line.rfind(prefix, 0) != 0) continue;
            const double shown = std::stod(line.substr(prefix.size()));
            // The allowance is 1e-9 absolute up to a magnitude of 1 and relative above it: 1e-9
            // for 0.01414 A, 1e-8 for 10 V.
            if (std::fabs(shown - physical) <= 1e-9 * std::max(1.0, std::fabs(physical))) return;
        }
        FAIL() << "the module does not show " << command;
    }

    // Counts over the module's whole request log, not since some event. Callers that want the
    // readings of one run take a count beforehand and add to it.
    std::size_t ReadingsOf(int input) const {
        const std::string read = "command=0 channel=" + std::to_string(input) + " ";
        std::size_t n = 0;
        for (const std::string& r : Requests())
            if (Contains(r, read)) ++n;
        return n;
    }

    // Waits until input `input` has been read `count` times in all.
    bool WaitForReadings(int input, std::size_t count) const {
        // The deadline keeps a run that stops reading from hanging the test. The steady clock is
        // used because a change of the system time does not move it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // More readings than asked for also satisfy the wait; the exact number is checked by the
        // tests that compare the full request list.
        while (ReadingsOf(input) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // rq270ctl verify `input` with `options`, its reference readings fed through a FIFO
    // (--applied-from): before point i the module's input is set to physical[i], then
    // applied[i] is written (an empty line: the value asked for). With `stopAfter` points
    // done the run is interrupted instead of going on.
    CtlResult Verify(int input, const std::vector<double>& physical,
                     const std::vector<std::string>& applied, std::vector<std::string> options,
                     std::size_t stopAfter = SIZE_MAX) {
        // One test may call Verify several times with the same FIFO name. The old one is unlinked
        // first, since mkfifo fails on a path that exists.
        const std::string fifo = dir.File("applied.fifo");
        ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            ADD_FAILURE() << "mkfifo";
            return {};
        }
        std::vector<std::string> command = {
            "verify",  std::to_string(input), "--applied-from",        fifo, "--records",
            Records(), "--samples",           std::to_string(kSamples)};
        // The test's own options come last, after the fixed ones.
        command.insert(command.end(), options.begin(), options.end());
        // Taken before the process starts, so that readings left in the log by earlier runs do not
        // count towards this one's points.
        const std::size_t before = ReadingsOf(input);
        CtlProcess process;
        if (!process.Start(Args(command), VerifyEnvironment())) {
            ADD_FAILURE() << "cannot start rq270ctl";
            return {};
        }
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A non-blocking open for writing fails until some process has the FIFO open for reading,
        // so it is tried again every 5 ms. A blocking open would wait for ever if rq270ctl exited
        // before it got to the FIFO. Once open, the flag is cleared so that the writes below are
        // ordinary blocking ones; close-on-exec is a descriptor flag and stays.
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) {
            ADD_FAILURE() << "rq270ctl does not open " << fifo;
            return process.Wait();
        }
        ::fcntl(fd, F_SETFL, 0);
        // The order within a point matters. The input is set before the line is written, because
        // that line lets rq270ctl start reading. All samples must have been requested before the
        // next round changes the input, or the last ones would measure the next point's value.
        for (std::size_t i = 0; i < physical.size(); ++i) {
            // The default SIZE_MAX is never reached, so such a run goes through every point. With
            // 2, points 0 and 1 are fed and read, and the interrupt comes in place of setting
            // point 2.
            if (i == stopAfter) {
                process.Interrupt();
                break;
            }
            SetInput(input, physical[i]);
            // Points beyond the end of `applied` get an empty line, so passing {} accepts the
            // asked value at every point.
            const std::string line = (i < applied.size() ? applied[i] : std::string()) + "\n";
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ADD_FAILURE() << "cannot write the applied value";
            // The target is cumulative. With 15 readings in the log beforehand and 3 samples a
            // point, point 1 is done at 15 + 2 * 3 = 21.
            if (!WaitForReadings(input, before + (i + 1) * kSamples)) {
                ADD_FAILURE() << "point " << i << " was not read";
                break;
            }
        }
        // The FIFO stays open until the end, so that an interrupted run never sees it end.
        const CtlResult result = process.Wait();
        ::close(fd);
        return result;
    }

    // The records in Records(), oldest first.
    std::vector<ctl::StoredRecord> Stored() const {
        // Any entry here fails the test. An empty result therefore cannot hide a file that
        // ReadRecords passed over, which matters where a test expects no record at all.
        std::vector<std::string> skipped;
        std::vector<ctl::StoredRecord> stored = ctl::ReadRecords(Records(), skipped);
        EXPECT_TRUE(skipped.empty());
        return stored;
    }

    // The requests after the first `from`, the identity's first byte masked (it counts the
    // module's replies).
    std::vector<std::string> RequestsFrom(std::size_t from) const {
        // The start is limited to the log's size, so a `from` past the end gives an empty list
        // instead of an iterator out of range.
        std::vector<std::string> all = Requests();
        std::vector<std::string> after(all.begin() + static_cast<long>(std::min(from, all.size())),
                                       all.end());
        // Offset 34 is the first data byte: "address=7 " takes 10 characters, "command=200 " 12,
        // "channel=1 " 10 and "b=" 2. This holds only while address and channel have one digit
        // each. Channel 0 is left as it is, because its bytes are expected to be zero.
        for (std::string& r : after)
            if (Contains(r, " command=200 ") && !Contains(r, "channel=0 ")) r.replace(34, 2, "..");
        return after;
    }
};

// A number as the certificate shows an error: a plus before a positive one, no "-0".
std::string SignedText(double value, int decimals) {
    // Whatever would round to zero is made exactly zero first, which drops both signs. With 3
    // decimals, -0.0004 becomes 0 and gets neither a minus nor a plus, while 0.0006 keeps its
    // plus.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    const std::string text = report::NumberText(value, decimals, report::Language::Czech);
    return value > 0 ? "+" + text : text;
}

// Two lower-case digits, as in the request log: 2 gives "02" and 22 gives "16".
std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

// What verify asks of the module: its identity, the input's byte, the range's constant, and
// `readings` readings of the input.
std::vector<std::string> VerifyRequests(int input, int constantAddress, std::size_t readings) {
    // The tests compare this list for equality, so order counts and any additional request fails
    // them. For input 2 and constant address 22 the last two entries carry "00 02 02 00 00" and
    // "00 16 16 00 00". The ".." stands where RequestsFrom masks the byte.
    std::vector<std::string> expected = {
        "address=7 command=200 channel=0 b=00 00 00 00 00",
        "address=7 command=200 channel=1 b=.. 00 00 00 00",
        "address=7 command=200 channel=2 b=.. 00 00 00 00",
        "address=7 command=102 channel=0 b=00 " + Hex(input) + " " + Hex(input) + " 00 00",
        "address=7 command=102 channel=0 b=00 " + Hex(constantAddress) + " " +
            Hex(constantAddress) + " 00 00",
    };
    for (std::size_t k = 0; k < readings; ++k)
        expected.push_back("address=7 command=0 channel=" + std::to_string(input) +
                           " b=00 00 00 00 00");
    return expected;
}

TEST_P(CtlVerify, AModuleWithinToleranceAsksForEachPointAndPassesAtEvery) {
    StartModule();
    // Remembers the length of the log, so that whatever was requested before the run is left out
    // of the comparison.
    const std::size_t from = Requests().size();
    const CtlResult r =
        Verify(2, {0, 2.5, 5, 7.5, 10}, {},
               {"--tag", "FT-101", "--instrument", "KAL-100, SN 17, calibration due 2020-01-31"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    // An overdue reference instrument only causes a warning; the exit code above is still 0.
    EXPECT_TRUE(Contains(r.Err,
                         "warning: the reference instrument's calibration was due on "
                         "2020-01-31"))
        << r.Err;
    for (const char* asked :
         {"Apply 0.000 V (0 % of range +/- 10V) to AIN2", "Apply 2.500 V (25 % of range +/- 10V)",
          "Apply 5.000 V (50 %", "Apply 7.500 V (75 %", "Apply 10.000 V (100 %"})
        EXPECT_TRUE(Contains(r.Out, asked)) << asked << "\n" << r.Out;
    EXPECT_EQ(Count(r.Out, ": PASS\n"), 5u) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "AIN2 as found: PASS (largest error 0.000 % of span")) << r.Out;
    // Five points of three samples make 15 readings after the five opening requests. 22 is the
    // constant's address for input 2 on a voltage range; the next test expects 21 for input 1 on
    // voltage and 27 on current.
    EXPECT_EQ(RequestsFrom(from), VerifyRequests(2, 22, 5 * kSamples));
    const std::vector<ctl::StoredRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    const ctl::VerificationRecord& record = stored[0].Record;
    EXPECT_EQ(record.Tag, "FT-101");
    EXPECT_EQ(record.Range.RangeText, "+/- 10V");
    EXPECT_EQ(record.Address, 7);
    ASSERT_EQ(record.Runs.size(), 1u);
    ASSERT_EQ(record.Runs[0].Points.size(), 5u);
    for (const ctl::PointResult& p : record.Runs[0].Points) {
        EXPECT_TRUE(p.Pass);
        EXPECT_EQ(p.Samples, kSamples);
        EXPECT_NEAR(p.Error, 0, 1e-9);
    }
    EXPECT_TRUE(record.Pass());
}

// A module that reads 1 % high: each row is a range (and unit), its points, the tolerance,
// and per point the error in the unit and in % of span as computed by hand from what the
// module resolves (0.01 V, 0.001 V, 0.1 mA, 0.1 %), with pass or fail.
struct GainCase {
    const char* name;
    // Must end in "V" or "mA": the test tells a current range by the last character but one.
    const char* range;
    const char* unit;
    // In per cent of the range, and matching `applied` one for one: 12.5 % of 4-20 mA is 4 + 0.125
    // * 16 = 6 mA.
    const char* points;
    const char* tolerance;
    std::vector<double> applied;  // in V or mA
    std::vector<double> error;    // in V or mA
    std::vector<double> percent;  // of span
    // A point exactly at the limit passes: the 0-20 mA row has an error of 0.5 % at a tolerance of
    // 0.5 % and expects true.
    std::vector<bool> pass;
};

// The 1 % is produced at the input, not in the module: the physical value is 1.01 times the
// nominal one, while the empty applied lines make rq270ctl take the nominal one as applied. The
// difference then shows up as the module's error.
TEST_P(CtlVerify, AGainErrorOfOnePercentFailsWhereItExceedsTheTolerance) {
    StartModule();
    const std::vector<GainCase> cases = {
        {"+/- 10V",
         "10V",
         "V,mA",
         "20,40,60,80",
         "0.5",
         {2, 4, 6, 8},
         {0.02, 0.04, 0.06, 0.08},
         {0.2, 0.4, 0.6, 0.8},
         {true, true, false, false}},
        {"+/- 0.5V",
         "0.5V",
         "V,mA",
         "20,40,60,80",
         "0.5",
         {0.1, 0.2, 0.3, 0.4},
         {0.001, 0.002, 0.003, 0.004},
         {0.2, 0.4, 0.6, 0.8},
         {true, true, false, false}},
        // 1 % of 2 mA stays below the 0.1 mA the module resolves; 6.06 mA reads 6.1.
        {"0-20mA",
         "0-20mA",
         "V,mA",
         "10,30,90",
         "0.5",
         {2, 6, 18},
         {0, 0.1, 0.2},
         {0, 0.5, 1.0},
         {true, true, false}},
        // 0.1 mA is 0.625 % of 16 mA: a tolerance of 1 %.
        {"4-20mA",
         "4-20mA",
         "V,mA",
         "12.5,62.5,87.5",
         "1",
         {6, 14, 18},
         {0.1, 0.1, 0.2},
         {0.625, 0.625, 1.25},
         {true, true, false}},
        // In per cent: 6.06 mA shows 12.9 %, 14.14 mA 63.4 %, 18.18 mA 88.6 %.
        {"4-20mA in %",
         "4-20mA",
         "%",
         "12.5,62.5,87.5",
         "0.5",
         {6, 14, 18},
         {0.064, 0.144, 0.176},
         {0.4, 0.9, 1.1},
         {true, false, false}},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same module is reconfigured for each row, so a row must set both range and unit and
        // cannot rely on what the row before left.
        const CtlResult set = Ctl({"config", "set", std::string("ain.1.range=") + c.range,
                                   std::string("ain.1.unit=") + c.unit});
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
        const bool current = c.range[std::string(c.range).size() - 2] == 'm';
        std::vector<double> physical;
        // The console takes volts or amperes, the table holds V or mA. 6 mA becomes 1.01 * 6 /
        // 1000 = 0.00606 A.
        for (const double a : c.applied) physical.push_back(1.01 * a / (current ? 1000 : 1));
        // Taken after the configuration command, whose own requests must not appear in the
        // comparison.
        const std::size_t from = Requests().size();
        // The rows share one records directory, so each adds one record to those of the rows
        // before and its own is the last.
        const std::size_t before = Stored().size();
        const CtlResult r =
            Verify(1, physical, {}, {"--points", c.points, "--tolerance", c.tolerance});
        const bool allPass =
            std::all_of(c.pass.begin(), c.pass.end(), [](bool pass) { return pass; });
        // A single point outside the tolerance makes the exit code 1. Each row has at least one
        // such point.
        EXPECT_EQ(r.ExitCode, allPass ? 0 : 1) << r.Out << r.Err;
        EXPECT_EQ(RequestsFrom(from),
                  VerifyRequests(1, current ? 27 : 21, c.applied.size() * kSamples));
        const std::vector<ctl::StoredRecord> stored = Stored();
        ASSERT_EQ(stored.size(), before + 1);
        const ctl::VerificationRecord& record = stored.back().Record;
        ASSERT_EQ(record.Runs.size(), 1u);
        const std::vector<ctl::PointResult>& points = record.Runs[0].Points;
        ASSERT_EQ(points.size(), c.applied.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(points[i].Applied, c.applied[i], 1e-9);
            EXPECT_NEAR(points[i].Error, c.error[i], 1e-6);
            EXPECT_NEAR(points[i].ErrorPercent, c.percent[i], 1e-6);
            // The input does not change while a point's samples are taken, so they are all equal.
            EXPECT_NEAR(points[i].StdDev, 0, 1e-9);
            EXPECT_EQ(points[i].Pass, c.pass[i]);
        }
        EXPECT_EQ(record.Pass(), allPass);
        EXPECT_EQ(Count(r.Out, ": FAIL\n"),
                  static_cast<std::size_t>(std::count(c.pass.begin(), c.pass.end(), false)))
            << r.Out;
    }
}

// The point at 50 % asks for 5 V. Measured against that, the reading of 4.98 V would be 0.02 V
// off; measured against the typed 4.98 V the error is 0, which is what the record has to show.
TEST_P(CtlVerify, ATypedReadingOfTheReferenceIsTheAppliedValue) {
    StartModule();
    // The reference reads 4.98 V where 5 V was asked for; the module reads what is there.
    const CtlResult r = Verify(0, {4.98}, {"4.98"}, {"--points", "50"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    const std::vector<ctl::StoredRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    const ctl::PointResult& p = stored[0].Record.Runs.at(0).Points.at(0);
    EXPECT_NEAR(p.Nominal, 5, 1e-9);
    EXPECT_NEAR(p.Applied, 4.98, 1e-9);
    EXPECT_NEAR(p.Error, 0, 1e-9);
}

// Follows one loop through the whole procedure: a failing as-found run, the calibration, a passing
// as-left run, and then the certificate in three forms, checked against the numbers in the record.
TEST_P(CtlVerify, AsFoundCalibrateAsLeftMakeOneRecordWithBothConstants) {
    StartModule();
    // A constant of 10 makes the module read 0.98 % high.
    ASSERT_EQ(Ctl({"config", "set", "cal.2.voltage=10"}).ExitCode, 0);
    const std::vector<std::string> points = {"--points", "20,50,90"};
    std::vector<std::string> found = points;
    // The calibration date lies far in the future, so that the check for a missing "was due"
    // warning below holds. These details are given here only; the as-left run has to take them
    // over from this record.
    found.insert(found.end(),
                 {"--as-found", "--tag", "PT-7", "--technician", "J. Novák", "--company",
                  "Servis Brno", "--instrument", "KAL-100, SN 4711, calibration due 2099-01-31"});
    const CtlResult asFound = Verify(2, {2, 5, 9}, {}, found);
    // 2 V reads 2.02, 5 V 5.05, 9 V 9.09: the last is 0.9 % of span off.
    EXPECT_EQ(asFound.ExitCode, 1) << asFound.Out << asFound.Err;
    EXPECT_TRUE(Contains(asFound.Out, "to adjust: rq270ctl calibrate 2 voltage VALUE"))
        << asFound.Out;
    EXPECT_FALSE(Contains(asFound.Err, "was due")) << asFound.Err;

    // The input must already carry the voltage that is then named to calibrate, because the
    // constant is set so that the module reads that value.
    SetInput(2, 9.5);
    const CtlResult calibrated = Ctl({"calibrate", "2", "voltage", "9.5"});
    ASSERT_EQ(calibrated.ExitCode, 0) << calibrated.Err;
    // Neither tag nor technician is given. Their presence in the second record, checked below,
    // shows that the run was joined to the open as-found one.
    const CtlResult asLeft = Verify(2, {2, 5, 9}, {}, {"--points", "20,50,90", "--as-left"});
    ASSERT_EQ(asLeft.ExitCode, 0) << asLeft.Out << asLeft.Err;
    EXPECT_TRUE(Contains(asLeft.Out,
                         "as found FAIL, as left PASS; calibration constant 10 "
                         "before, 0 after"))
        << asLeft.Out;

    const std::vector<ctl::StoredRecord> stored = Stored();
    // The as-left run writes a second file and leaves the first in place. The new one holds both
    // runs, names the file it completes and keeps its document number.
    ASSERT_EQ(stored.size(), 2u);
    const ctl::VerificationRecord& record = stored[1].Record;
    EXPECT_EQ(record.Completes, stored[0].File);
    EXPECT_EQ(record.Document, stored[0].Record.Document);
    ASSERT_EQ(record.Runs.size(), 2u);
    EXPECT_EQ(record.Runs[0].Stage, "as-found");
    EXPECT_EQ(record.Runs[1].Stage, "as-left");
    EXPECT_EQ(record.ConstantBefore(), 10);
    EXPECT_EQ(record.ConstantAfter(), 0);
    EXPECT_FALSE(record.Runs[0].Pass());
    EXPECT_TRUE(record.Runs[1].Pass());
    // The verdict of the whole record follows the as-left run: it passes although the as-found run
    // failed.
    EXPECT_TRUE(record.Pass());
    EXPECT_EQ(record.Tag, "PT-7");
    EXPECT_EQ(record.Technician, "J. Novák");
    // 9.09 V read for 9 V applied is 0.09 V off, which is 0.9 % of the 10 V span.
    EXPECT_NEAR(record.Runs[0].Points[2].Error, 0.09, 1e-6);
    EXPECT_NEAR(record.Runs[0].Points[2].ErrorPercent, 0.9, 1e-6);
    // The JSON file says it too.
    const std::string json = dir.Read("records/" + stored[1].File);
    EXPECT_TRUE(Contains(json,
                         "\"constant_before\": 10, \"constant_after\": 0, \"verdict\": "
                         "\"pass\""))
        << json;

    // The certificate: every test point's numbers in the PDF's text, alone and after the
    // commissioning report.
    const std::string recordPath = Records() + "/" + stored[1].File;
    const CtlResult alone = Ctl({"report", dir.File("cert.pdf"), "--only-verification",
                                 "--verification", recordPath, "--lang", "cs"});
    ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
    const CtlResult both =
        Ctl({"report", dir.File("both.pdf"), "--verification", recordPath, "--lang", "cs"});
    ASSERT_EQ(both.ExitCode, 0) << both.Err;
    for (const char* pdf : {"cert.pdf", "both.pdf"}) {
        SCOPED_TRACE(pdf);
        // Needs pdftotext at this path, or the test fails. The -layout option keeps the text
        // arranged as on the page.
        const CtlResult text = CtlProcess::RunProgram(
            {"/usr/bin/pdftotext", "-layout", dir.File(pdf), dir.File(std::string(pdf) + ".txt")});
        ASSERT_EQ(text.ExitCode, 0) << text.Err;
        const std::string extracted = dir.Read(std::string(pdf) + ".txt");
        const report::Language cs = report::Language::Czech;
        for (const ctl::VerifyRun& run : record.Runs) {
            for (const ctl::PointResult& p : run.Points) {
                // The number of decimals has to match what the certificate prints for each column.
                // A number is looked for anywhere in the text, so this does not prove that it
                // stands in the right row.
                for (const std::string& number :
                     {report::NumberText(p.Applied, 3, cs), report::NumberText(p.Mean, 4, cs),
                      report::NumberText(p.StdDev, 4, cs), SignedText(p.Error, 4),
                      SignedText(p.ErrorPercent, 3)})
                    EXPECT_TRUE(Contains(extracted, number)) << number;
            }
        }
        for (const char* part : {"PT-7", "KAL-100, SN 4711", "J. Novák", "Servis Brno",
                                 record.Document.c_str(), "10 jak nalezeno, 0 jak ponecháno",
                                 "Verdikt: VYHOVUJE (jak nalezeno NEVYHOVUJE, jak ponecháno "
                                 "VYHOVUJE)"})
            EXPECT_TRUE(Contains(extracted, part)) << part << "\n" << extracted;
    }
    EXPECT_TRUE(Contains(dir.Read("both.pdf.txt"), "Protokol")) << "the report itself comes first";
    // The HTML form holds the same numbers.
    const CtlResult html = Ctl({"report", dir.File("cert.html"), "--only-verification",
                                "--verification", recordPath, "--lang", "en"});
    ASSERT_EQ(html.ExitCode, 0) << html.Err;
    const std::string page = dir.Read("cert.html");
    for (const ctl::VerifyRun& run : record.Runs)
        for (const ctl::PointResult& p : run.Points)
            for (const std::string& number :
                 {report::NumberText(p.Applied, 3, report::Language::English),
                  report::NumberText(p.Mean, 4, report::Language::English)})
                EXPECT_TRUE(Contains(page, number)) << number;
    for (const char* part : {"Verification of AIN2 (PT-7)", "<svg", "Verdict: PASS"})
        EXPECT_TRUE(Contains(page, part)) << part;
}

// The first three runs are made without a tag and the fourth with one from the inventory. The
// counts expected below depend on this order.
TEST_P(CtlVerify, TheHistoryListsARecordEachAndTheDriftOfEachPoint) {
    StartModule();
    // The tag line is appended directly after the entry for press-a, so that it belongs to that
    // module.
    const std::string inventory = InventoryEntry("press-a", 7) + "ain.2.tag = FT-101\n";
    dir.Write("plant.ini", inventory);
    // The loop drifts: its module reads 0, 0.2 and 0.4 % high in three checks.
    for (const double gain : {1.0, 1.002, 1.004}) {
        const CtlResult r = Verify(2, {5 * gain, 9 * gain}, {}, {"--points", "50,90"});
        ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }
    const CtlResult history = CtlProcess::Run(
        Args({"verify", "--history", "2", "--records", Records()}), VerifyEnvironment());
    ASSERT_EQ(history.ExitCode, 0) << history.Err;
    EXPECT_TRUE(Contains(history.Out, ", AIN2: 3 records\n")) << history.Out;
    EXPECT_EQ(Count(history.Out, " as found "), 3u) << history.Out;
    EXPECT_TRUE(Contains(history.Out, "drift of AIN2's error as found, % of span:")) << history.Out;
    // 5.01 V and 5.02 V read; 9.018 V reads 9.02, 9.036 V 9.04.
    EXPECT_TRUE(Contains(history.Out, "      +0.000      +0.100      +0.200  +0.200\n"))
        << history.Out;
    // The row of the 90 % point: one error per record, oldest first, then the drift. The third
    // record reads 9.04 V for 9 V, 0.04 V or 0.4 % of span, and the first had no error, so the
    // drift is 0.4.
    EXPECT_TRUE(Contains(history.Out, "      +0.000      +0.200      +0.400  +0.400\n"))
        << history.Out;

    // Here --history has no input number, so the records are not narrowed to one input.
    const CtlResult json = CtlProcess::Run(
        Args({"--json", "verify", "--history", "--records", Records()}), VerifyEnvironment());
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_EQ(Count(json.Out, "\"verdict\": \"pass\""), 3u) << json.Out;
    EXPECT_TRUE(Contains(json.Out,
                         "{\"input\": 2, \"percent\": 90, \"errors\": [0, 0.2, 0.4], "
                         "\"drift\": 0.4}"))
        << json.Out;

    // The fleet over the inventory: the same three records under the module's name.
    const CtlResult fleet = CtlProcess::Run(
        {"fleet", "verify-history", "--inventory", dir.File("plant.ini"), "--records", Records()},
        VerifyEnvironment());
    ASSERT_EQ(fleet.ExitCode, 0) << fleet.Err;
    EXPECT_TRUE(Contains(fleet.Out, "press-a (")) << fleet.Out;
    EXPECT_TRUE(Contains(fleet.Out, "): 3 records\n")) << fleet.Out;

    // The inventory names the loop, and a tag's history follows the tag.
    const CtlResult tagged =
        Verify(2, {5}, {},
               {"--points", "50", "--inventory", dir.File("plant.ini"), "--module", "press-a"});
    ASSERT_EQ(tagged.ExitCode, 0) << tagged.Out << tagged.Err;
    // No --tag was passed to this run; the name comes from the inventory's entry for input 2 of
    // press-a.
    EXPECT_EQ(Stored().back().Record.Tag, "FT-101");
    const CtlResult byTag = CtlProcess::Run(
        {"verify", "--history", "--tag", "FT-101", "--records", Records()}, VerifyEnvironment());
    ASSERT_EQ(byTag.ExitCode, 0) << byTag.Err;
    // Only the run that carried the tag is listed, although the three before it were made on the
    // same input.
    EXPECT_TRUE(Contains(byTag.Out, "FT-101: 1 record\n")) << byTag.Out;
}

TEST_P(CtlVerify, AnInterruptedOrUnfinishedVerificationLeavesNoRecord) {
    StartModule();
    // Five points are planned and two are completed before the interrupt. Exit code 130 is the
    // usual 128 plus the number of SIGINT, 2.
    const CtlResult stopped = Verify(2, {0, 2.5, 5, 7.5, 10}, {}, {}, 2);
    EXPECT_EQ(stopped.ExitCode, 130) << stopped.Out << stopped.Err;
    // Stopped while the third point waits for its value, or while the second's last reading
    // is still on its way.
    EXPECT_TRUE(Contains(stopped.Err, "rq270ctl: interrupted at test point ")) << stopped.Err;
    EXPECT_TRUE(Contains(stopped.Err, " of 5; no record was written\n")) << stopped.Err;
    EXPECT_TRUE(Stored().empty());

    // Two empty lines accept the asked value at the first two points, and the file then ends
    // before the third. A plain file is used because the end of the input is the very thing to be
    // met here.
    dir.Write("two.txt", "\n\n");
    const CtlResult ended =
        CtlProcess::Run(Args({"verify", "2", "--applied-from", dir.File("two.txt"), "--records",
                              Records(), "--samples", "1"}),
                        VerifyEnvironment());
    EXPECT_EQ(ended.ExitCode, 1);
    EXPECT_TRUE(Contains(ended.Err,
                         "the input ended before test point 3 of 5; no record was "
                         "written"))
        << ended.Err;
    EXPECT_TRUE(Stored().empty());
}

// Wrong arguments must be noticed before anything goes to the module. The log is checked as a
// whole at the end, so one request from any of the commands would fail the test.
TEST_P(CtlVerify, UsageErrorsSendNothing) {
    StartModule();
    const struct {
        std::vector<std::string> args;
        // A part of the message that must appear on stderr, enough to show that the right mistake
        // was reported.
        std::string named;
    } cases[] = {
        {{"verify"}, "missing N"},
        {{"verify", "6"}, "must be a number 0-5"},
        {{"verify", "1", "--points", "10,x"}, "not \"x\""},
        {{"verify", "1", "--tolerance", "0"}, "--tolerance must be more than 0"},
        {{"verify", "1", "--samples", "0"}, "--samples must be a number 1-1000"},
        {{"verify", "1", "--as-found", "--as-left"}, "give one"},
        {{"verify", "1", "--module", "press-a"}, "--module NAME needs --inventory FILE"},
        {{"report", dir.File("x.pdf"), "--only-verification"}, "needs --verification"},
        {{"report", dir.File("x.pdf"), "--verification", dir.File("plant.ini")}, "cannot read"},
    };
    for (const auto& c : cases) {
        const CtlResult r = CtlProcess::Run(Args(c.args), VerifyEnvironment());
        // Usage errors exit with 2, which keeps them apart from the 1 of a failed or unfinished
        // verification.
        EXPECT_EQ(r.ExitCode, 2) << c.named << "\n" << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.named)) << r.Err;
    }
    EXPECT_TRUE(Requests().empty());
}

// Runs every test of this suite twice, once over UDP and once over a pseudo-terminal, so the
// expected requests and texts must be the same on both.
INSTANTIATE_TEST_SUITE_P(BothPaths, CtlVerify, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace ctl_test
