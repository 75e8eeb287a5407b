#include "studio/ConfigJob.h"

#include <QObject>
#include <QString>
#include <optional>

#include "link/ConfigTransfer.h"
#include "link/WriteAccount.h"
#include "service/MessageText.h"
#include "service/ModuleWrite.h"
#include "service/WriteStory.h"
#include "studio/ByteCount.h"
#include "studio/LinkWorker.h"

namespace studio {

namespace {

// A transfer's progress out to the window, and the stop asked for.
class TransferReport : public rqlink::TransferObserver {
  public:
    TransferReport(LinkWorker& worker, const std::atomic<bool>& stop, int requestsPerItem)
        : worker_(worker), stop_(stop), requestsPerItem_(requestsPerItem) {}
    bool Pause() override {
        ++pauses_;
        return !stop_;
    }
    void Progress(std::size_t done, std::size_t count) override {
        for (int i = 0; i < requestsPerItem_; ++i) worker_.Count(kResultOk);
        pauses_ = 0;
        emit worker_.TransferProgress(static_cast<int>(done), static_cast<int>(count));
    }
    // Whether the write of `item`, the one a write ended at, was answered: the pause between
    // a write and its read-back comes only after an answered write, after the pause before
    // the item (none before the first).
    bool Wrote(std::size_t item) const { return pauses_ == (item > 0 ? 2 : 1); }

  private:
    LinkWorker& worker_;
    const std::atomic<bool>& stop_;
    int requestsPerItem_;
    int pauses_ = 0;  // since the last item done
};

// Counted in the link's health only; the page's progress is that of the write alone.
class CountedOnly : public rqlink::TransferObserver {
  public:
    CountedOnly(LinkWorker& worker, const std::atomic<bool>& stop) : worker_(worker), stop_(stop) {}
    bool Pause() override { return !stop_; }
    void Progress(std::size_t, std::size_t) override { worker_.Count(kResultOk); }

  private:
    LinkWorker& worker_;
    const std::atomic<bool>& stop_;
};

// A configuration write as every writer of ours makes it: under the module's write lock
// (refused at once while another program writes to the module), the old values of its bytes
// read first, and its record in the log of writes, ended with the text the page is given.
class RecordedWrite {
  public:
    RecordedWrite(LinkWorker& worker, const rqlink::ConfigImage& image,
                  const std::vector<uint8_t>& addresses, const std::atomic<bool>& stop)
        : stop_(stop),
          write_(worker.Data(), "rq270-studio",
                 addresses == rqlink::AllSettingAddresses() ? "config restore" : "config set") {
        rqlink::ConfigImage before{};
        if (!Locked(worker) || !ReadBefore(worker, addresses, before)) return;
        write_.Begin(ctl::ConfigItems(before, image, addresses));
        HearTheEnd(worker);
        ready_ = true;
    }
    ~RecordedWrite() {
        QObject::disconnect(connection_);
        // No end was heard (the window went while it wrote): the write was stopped.
        if (ready_) write_.RecordInterrupted(ctl::Tr("the window was closed while it wrote"));
    }
    RecordedWrite(const RecordedWrite&) = delete;
    RecordedWrite& operator=(const RecordedWrite&) = delete;

    // False when the write must not go on; the page has been told why.
    bool Ready() const { return ready_; }

  private:
    bool Locked(LinkWorker& worker) {
        std::string refused;
        if (write_.TryLock(refused)) return true;
        emit worker.ConfigWritten(false, QString::fromStdString(ctl::Format(
                                             ctl::Tr("%s; nothing was written"), {refused})));
        return false;
    }
    bool ReadBefore(LinkWorker& worker, const std::vector<uint8_t>& addresses,
                    rqlink::ConfigImage& before) {
        std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(before, addresses);
        CountedOnly counted(worker, stop_);
        const rqlink::TransferEnd end = rqlink::ReadConfigBytes(worker.Target(), bytes, counted);
        if (end.Outcome == rqlink::TransferEnd::Stopped) {
            emit worker.ConfigWritten(
                false, QString::fromUtf8(ctl::Tr("interrupted before anything was written to the "
                                                 "module")));
            return false;
        }
        if (end.Outcome != rqlink::TransferEnd::Done) {
            worker.Count(end.Result);
            emit worker.ConfigWritten(
                false,
                QString::fromStdString(ctl::Format(ctl::Tr("cannot read %s (nothing was written)"),
                                                   {ctl::ItemName(bytes.at(end.Item).Address)})) +
                    QStringLiteral(": ") + worker.ResultText(end.Result));
            return false;
        }
        for (const rqlink::ConfigByte& b : bytes) before.at(b.Address) = b.Value;
        return true;
    }
    // The page's text for the write's end goes into its record.
    void HearTheEnd(LinkWorker& worker) {
        connection_ = QObject::connect(
            &worker, &LinkWorker::ConfigWritten, &worker,
            [this](bool ok, const QString& text) {
                if (ok)
                    write_.RecordDone();
                else if (stop_)
                    write_.RecordInterrupted(text.toStdString());
                else
                    write_.RecordFailed(text.toStdString());
            },
            Qt::DirectConnection);
    }

    const std::atomic<bool>& stop_;
    ctl::ModuleWrite write_;
    QMetaObject::Connection connection_;
    bool ready_ = false;
};

}  // namespace

void ConfigJob::Read(const std::vector<uint8_t>& addresses) {
    worker_.Entering("ConfigJob::Read");
    rqlink::ConfigImage image{};
    if (!worker_.IsOpen()) {
        emit worker_.ConfigRead(image, false, QStringLiteral("Modul není připojen"));
        return;
    }
    stop_ = false;
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    TransferReport report(worker_, stop_, 1);
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(worker_.Target(), bytes, report);
    const std::size_t read = end.Outcome == rqlink::TransferEnd::Done ? bytes.size() : end.Item;
    for (std::size_t i = 0; i < read; ++i) image.at(bytes[i].Address) = bytes[i].Value;
    if (end.Outcome == rqlink::TransferEnd::Done) {
        emit worker_.ConfigRead(image, true, BytesReadText(static_cast<int>(bytes.size())));
        return;
    }
    worker_.Count(end.Result);
    emit worker_.ConfigRead(
        image, false,
        QStringLiteral("%1 nelze přečíst: %2")
            .arg(QString::fromStdString(ctl::ItemName(bytes.at(end.Item).Address)),
                 worker_.ResultText(end.Result)));
}

void ConfigJob::Write(const rqlink::ConfigImage& image, const std::vector<uint8_t>& addresses) {
    worker_.Entering("ConfigJob::Write");
    if (!worker_.IsOpen()) {
        emit worker_.ConfigWritten(false,
                                   QStringLiteral("Modul není připojen, nic nebylo zapsáno"));
        return;
    }
    stop_ = false;
    const RecordedWrite recorded(worker_, image, addresses, stop_);
    if (!recorded.Ready()) return;
    const std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    TransferReport report(worker_, stop_, 2);
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytesAndCheck(worker_.Target(), bytes, report);
    // The final read's requests count in the link's health as the items' do.
    const bool checked = end.Outcome == rqlink::TransferEnd::Done ||
                         end.Outcome == rqlink::TransferEnd::Changed || end.Checking;
    for (std::size_t k = 0; checked && k < (end.Checking ? end.Item : bytes.size()); ++k)
        worker_.Count(kResultOk);
    // The item it ended at made its requests too: on a mismatch its write and read-back, on a
    // failed read-back its write (the failed request counts with its result).
    if (end.Outcome == rqlink::TransferEnd::Mismatch) {
        worker_.Count(kResultOk);
        worker_.Count(kResultOk);
    } else if (end.Outcome == rqlink::TransferEnd::Failed && !end.Checking &&
               report.Wrote(end.Item)) {
        worker_.Count(kResultOk);
    }
    if (end.Outcome == rqlink::TransferEnd::Done) {
        const int count = static_cast<int>(bytes.size());
        emit worker_.ConfigWritten(
            true, QStringLiteral("Zapsáno a ověřeno %1 z %1 %2").arg(count).arg(BytesOf(count)));
        return;
    }
    Unfinished(image, bytes, end);
}

// How far a write that did not finish got, as the page says it.
void ConfigJob::Unfinished(const rqlink::ConfigImage& image,
                           const std::vector<rqlink::ConfigByte>& bytes,
                           const rqlink::TransferEnd& end) {
    if (end.Outcome == rqlink::TransferEnd::Failed) worker_.Count(end.Result);
    // The settings left half written are read through the worker, so that it counts them.
    const rqlink::LinkTarget link = worker_.Target();
    const rqlink::ConfigByteReader read = [this, link](uint8_t address) {
        uint8_t value = 0;
        const uint8_t result = rqlink::ReadConfigByte(link, address, value);
        worker_.Count(result);
        return result == kResultOk ? std::optional<uint8_t>(value) : std::nullopt;
    };
    const rqlink::WriteAccount account = rqlink::AccountOfWrite(image, bytes, end, read);
    emit worker_.ConfigWritten(false, QString::fromStdString(ctl::WriteStory(
                                          account, worker_.ResultText(end.Result).toStdString())));
}

}  // namespace studio
