#include "studio/LinkWorker.h"

#include "link/AinPass.h"
#include "link/ConfigMemory.h"
#include "link/LinkSetup.h"
#include "link/ProbeWait.h"
#include "link/Txxx417.h"
#include "platform/SaveTarget.h"
#include "report/Gather.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"
#include "service/OutputFile.h"
#include "service/WriteStory.h"

namespace studio {

namespace {

constexpr uint32_t kLinkMode = 0;
const QString kOpenFailedPrefix = QStringLiteral("Chyba inicializace připojení - ");

// A transfer's progress out to the window, and the stop asked for.
class TransferReport : public rqlink::TransferObserver {
  public:
    TransferReport(LinkWorker& worker, const std::atomic<bool>& stop, int requestsPerItem)
        : worker_(worker), stop_(stop), requestsPerItem_(requestsPerItem) {}
    bool Pause() override { return !stop_; }
    void Progress(std::size_t done, std::size_t count) override {
        for (int i = 0; i < requestsPerItem_; ++i) worker_.Count(kResultOk);
        emit worker_.TransferProgress(static_cast<int>(done), static_cast<int>(count));
    }

  private:
    LinkWorker& worker_;
    const std::atomic<bool>& stop_;
    int requestsPerItem_;
};

// "ain.0.range/ain.0.unit (adresa 0)".
QString ItemName(uint8_t address) {
    const QString keys = QString::fromStdString(rqlink::SettingKeysAt(address));
    const QString where = QStringLiteral("adresa %1").arg(address);
    return keys.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(keys, where);
}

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
        std::string refused;
        if (!write_.TryLock(refused)) {
            emit worker.ConfigWritten(false, QString::fromStdString(ctl::Format(
                                                 ctl::Tr("%s; nothing was written"), {refused})));
            return;
        }
        rqlink::ConfigImage before{};
        std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(before, addresses);
        // Counted in the link's health; the page's progress is that of the write alone.
        class Counted : public rqlink::TransferObserver {
          public:
            Counted(LinkWorker& worker, const std::atomic<bool>& stop)
                : worker_(worker), stop_(stop) {}
            bool Pause() override { return !stop_; }
            void Progress(std::size_t, std::size_t) override { worker_.Count(kResultOk); }

          private:
            LinkWorker& worker_;
            const std::atomic<bool>& stop_;
        } counted(worker, stop);
        const rqlink::TransferEnd end = rqlink::ReadConfigBytes(worker.Target(), bytes, counted);
        if (end.Outcome == rqlink::TransferEnd::Stopped) {
            emit worker.ConfigWritten(
                false, QString::fromUtf8(ctl::Tr("interrupted before anything was written to the "
                                                 "module")));
            return;
        }
        if (end.Outcome != rqlink::TransferEnd::Done) {
            worker.Count(end.Result);
            emit worker.ConfigWritten(
                false, QString::fromStdString(
                           ctl::Format(ctl::Tr("cannot read %s (nothing was written)"),
                                       {ItemName(bytes.at(end.Item).Address).toStdString()})) +
                           QStringLiteral(": ") + worker.ResultText(end.Result));
            return;
        }
        for (const rqlink::ConfigByte& b : bytes) before.at(b.Address) = b.Value;
        write_.Begin(ctl::ConfigItems(before, image, addresses));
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
    const std::atomic<bool>& stop_;
    ctl::ModuleWrite write_;
    QMetaObject::Connection connection_;
    bool ready_ = false;
};

}  // namespace

LinkWorker::~LinkWorker() {
    CancelScan();
    Close();
}

QString LinkWorker::ResultText(uint32_t result) const {
    return KindResultText(data_.Kind, result);
}

QString LinkWorker::KindResultText(uint8_t kind, uint32_t result) {
    const std::string text = LinkResultText(kind, result);
    return text.empty() ? QStringLiteral("kód výsledku %1").arg(result)
                        : QString::fromStdString(text);
}

void LinkWorker::Fail(const QString& text) {
    if (handle_ != 0) LinkClose(data_.Kind, &handle_);
    handle_ = 0;
    emit OpenFailed(text);
}

void LinkWorker::Open(const TData& data) {
    Close();
    data_ = data;
    // The library copies the IP text while it opens; data_ keeps it alive until then.
    data_.LinkParams = rqlink::LinkParamsFor(data_, rqlink::StoredPortOrBase(data_));
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(data_.Kind, &handle, data_.LinkParams);
    if (opened != kResultOk) return Fail(kOpenFailedPrefix + ResultText(opened));
    handle_ = handle;
    const uint32_t timeout = BaudCodeToTimeout(BaudRateToCode(data_.BaudRate));
    const uint32_t set = LinkSetConfig(data_.Kind, handle_, data_.BaudRate, timeout, kLinkMode);
    if (set != kResultOk) return Fail(kOpenFailedPrefix + ResultText(set));
    const rqlink::ModuleIdentity identity = rqlink::ReadModuleIdentity(
        data_.Kind, handle_, data_.ModuleAddress, [this](uint8_t result) { Count(result); },
        &retry_);
    if (identity.Result != kResultOk) return Fail(ResultText(identity.Result));
    LinkState state;
    state.Open = true;
    state.Identity = QString::fromStdString(identity.Text());
    state.Address = data_.ModuleAddress;
    state.BaudRate = data_.BaudRate;
    emit Opened(state);
}

void LinkWorker::Close() {
    if (sampling_) {
        StopSampling();
        emit SamplingStopped(QStringLiteral("Spojení ukončeno"));
    }
    if (handle_ == 0) return;
    LinkClose(data_.Kind, &handle_);
    handle_ = 0;
    emit Closed();
}

uint8_t LinkWorker::Request(uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
    uint8_t result = 0;
    ReplyBuffer reply{};
    rqlink::ModuleRequestRetried(&retry_, data_.Kind, handle_, data_.ModuleAddress, command,
                                 channel, b[0], b[1], b[2], b[3], b[4], result, reply);
    Count(result);
    return result;
}

void LinkWorker::Count(uint8_t result) {
    health_.Count(result, result == 0 ? std::string() : ResultText(result).toStdString());
    // While sampling the health goes out with the batches, so that a fast link does not
    // flood the window with one text a request; a failure goes out at once.
    if (!sampling_ || result != 0) EmitHealth();
}

void LinkWorker::EmitHealth() {
    health_.Retries = retry_.Retries;
    emit HealthChanged(QString::fromStdString(health_.Text()), health_.LastFailure != 0);
}

void LinkWorker::StartSampling(const SamplingPlan& plan) {
    StopSampling();
    if (handle_ == 0) {
        emit SamplingStopped(QStringLiteral("Modul není připojen"));
        return;
    }
    // The units come from the inputs' configuration bytes, once, as in rq270ctl read.
    QVector<int> configs;
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        uint8_t config = 0;
        const uint8_t result = rqlink::ReadConfigByte(Target(), static_cast<uint8_t>(i), config);
        Count(result);
        if (result != kResultOk) {
            emit SamplingStopped(
                QStringLiteral("Jednotku AIN%1 nelze přečíst: %2").arg(i).arg(ResultText(result)));
            return;
        }
        units_[i] = rqlink::AinUnitText(config);
        configs << config;
    }
    plan_ = plan;
    sampling_ = true;
    lastFlush_ = std::chrono::steady_clock::now();
    if (passTimer_ == nullptr) {
        passTimer_ = new QTimer(this);
        passTimer_->setTimerType(Qt::PreciseTimer);
        connect(passTimer_, &QTimer::timeout, this, &LinkWorker::Pass);
    }
    // A zero interval runs a pass each time the thread's queue is empty, so that a job posted
    // meanwhile (stop, a new plan, closing) waits for one pass at most.
    passTimer_->start(plan.IntervalMs);
    emit SamplingStarted(configs);
    Pass();
}

void LinkWorker::StopSampling() {
    if (!sampling_) return;
    sampling_ = false;
    passTimer_->stop();
    Flush();
}

void LinkWorker::Pass() {
    if (!sampling_) return;
    TrendReading reading;
    const auto now = std::chrono::steady_clock::now();
    reading.Time = std::chrono::duration<double>(now - plan_.Origin).count();
    reading.Moment = std::chrono::system_clock::now();
    reading.Generation = plan_.Generation;
    const rqlink::AinPassResult pass = rqlink::ReadAinPass(
        [this](uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
            return Request(command, channel, b);
        },
        units_);
    if (pass.FailedInput >= 0) {
        const uint8_t result = pass.Results[static_cast<std::size_t>(pass.FailedInput)];
        emit PassFailed(QStringLiteral("AIN%1: %2").arg(pass.FailedInput).arg(ResultText(result)));
        return;
    }
    reading.Ain = pass.Values;
    if (plan_.Din) {
        std::array<uint8_t, 5> d{};
        const uint8_t result = Request(ReadChannel, kDigitalChannel, d);
        if (result != kResultOk) {
            emit PassFailed(QStringLiteral("DIN: %1").arg(ResultText(result)));
            return;
        }
        reading.Din = SignalWordFromBytes(d[1], d[2], d[3], d[4]);
        reading.DinRead = true;
    }
    batch_.push_back(reading);
    const auto done = std::chrono::steady_clock::now();
    if (done - lastFlush_ >= std::chrono::milliseconds(40)) Flush();
}

void LinkWorker::Flush() {
    lastFlush_ = std::chrono::steady_clock::now();
    EmitHealth();
    if (batch_.isEmpty()) return;
    emit Readings(batch_);
    batch_.clear();
}

void LinkWorker::StartScan(const ScanPlan& plan) {
    CancelScan();
    Close();
    scan_ = plan;
    scanning_ = true;
    rateIndex_ = 0;
    address_ = plan.First;
    rateReady_ = false;
    done_ = 0;
    found_ = 0;
    if (probeTimer_ == nullptr) {
        probeTimer_ = new QTimer(this);
        connect(probeTimer_, &QTimer::timeout, this, &LinkWorker::Probe);
    }
    if (scan_.Rates.empty() || scan_.First > scan_.Last) return EndScan(true);
    probeTimer_->start(0);
}

void LinkWorker::CancelScan() {
    if (scanning_) EndScan(false);
}

void LinkWorker::Probe() {
    const int perRate = scan_.Last - scan_.First + 1;
    const int total = perRate * static_cast<int>(scan_.Rates.size());
    if (rateIndex_ >= scan_.Rates.size()) return EndScan(true);
    const uint32_t rate = scan_.Rates[rateIndex_];
    rqlink::ProbeWaitRule rule;
    rule.Lan = scan_.Link.Kind == ikLanConverter;
    if (scan_.WaitMs != 0) rule.TimeoutMs = scan_.WaitMs;
    const uint32_t wait = rqlink::ProbeWaitMs(rule, rate);
    if (!rateReady_) {
        // The LAN library waits the UDP timeout it was opened with: each wait opens anew.
        if (rule.Lan || scanHandle_ == 0) {
            if (scanHandle_ != 0) LinkClose(scan_.Link.Kind, &scanHandle_);
            scanHandle_ = 0;
            if (rule.Lan) scan_.Link.UdpTimeout = wait;
            scan_.Link.LinkParams =
                rqlink::LinkParamsFor(scan_.Link, rqlink::StoredPortOrBase(scan_.Link));
            const uint32_t opened = LinkOpen(scan_.Link.Kind, &scanHandle_, scan_.Link.LinkParams);
            if (opened != kResultOk) {
                scanHandle_ = 0;
                return EndScan(false, kOpenFailedPrefix + KindResultText(scan_.Link.Kind, opened));
            }
        }
        const uint32_t set = LinkSetConfig(scan_.Link.Kind, scanHandle_, rate, wait, kLinkMode);
        if (set != kResultOk)
            return EndScan(false, kOpenFailedPrefix + KindResultText(scan_.Link.Kind, set));
        rateReady_ = true;
    }
    emit ScanProgress(done_, total, QStringLiteral("%1 Bd, adresa %2").arg(rate).arg(address_));
    const auto address = static_cast<uint8_t>(address_);
    const rqlink::ModuleIdentity identity =
        rqlink::ReadModuleIdentity(scan_.Link.Kind, scanHandle_, address);
    ++done_;
    if (identity.Result == kResultOk) {
        ++found_;
        emit ScanFound(address_, rate, QString::fromStdString(identity.Text()));
    }
    emit ScanProgress(done_, total, QString());
    if (++address_ > scan_.Last) {
        address_ = scan_.First;
        ++rateIndex_;
        rateReady_ = false;
    }
    if (rateIndex_ >= scan_.Rates.size()) EndScan(true);
}

void LinkWorker::EndScan(bool complete, const QString& failure) {
    scanning_ = false;
    if (probeTimer_ != nullptr) probeTimer_->stop();
    if (scanHandle_ != 0) LinkClose(scan_.Link.Kind, &scanHandle_);
    scanHandle_ = 0;
    const int total = (scan_.Last - scan_.First + 1) * static_cast<int>(scan_.Rates.size());
    QString text = complete
                       ? QStringLiteral("Prohledáno %1 sond").arg(total)
                       : QStringLiteral("Hledání přerušeno po %1 z %2 sond").arg(done_).arg(total);
    text += QStringLiteral(", nalezeno modulů: %1").arg(found_);
    if (!failure.isEmpty()) text += QStringLiteral(" – ") + failure;
    emit ScanFinished(text, complete);
}

void LinkWorker::ReadConfig(const std::vector<uint8_t>& addresses) {
    rqlink::ConfigImage image{};
    if (handle_ == 0) {
        emit ConfigRead(image, false, QStringLiteral("Modul není připojen"));
        return;
    }
    stopTransfer_ = false;
    std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    TransferReport report(*this, stopTransfer_, 1);
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(Target(), bytes, report);
    const std::size_t read = end.Outcome == rqlink::TransferEnd::Done ? bytes.size() : end.Item;
    for (std::size_t i = 0; i < read; ++i) image.at(bytes[i].Address) = bytes[i].Value;
    if (end.Outcome == rqlink::TransferEnd::Done) {
        emit ConfigRead(image, true,
                        QStringLiteral("Načteno %1 bajtů nastavení").arg(bytes.size()));
        return;
    }
    Count(end.Result);
    emit ConfigRead(image, false,
                    QStringLiteral("%1 nelze přečíst: %2")
                        .arg(ItemName(bytes.at(end.Item).Address), ResultText(end.Result)));
}

void LinkWorker::WriteConfig(const rqlink::ConfigImage& image,
                             const std::vector<uint8_t>& addresses) {
    if (handle_ == 0) {
        emit ConfigWritten(false, QStringLiteral("Modul není připojen, nic nebylo zapsáno"));
        return;
    }
    stopTransfer_ = false;
    const RecordedWrite recorded(*this, image, addresses, stopTransfer_);
    if (!recorded.Ready()) return;
    const std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    TransferReport report(*this, stopTransfer_, 2);
    const rqlink::TransferEnd end = rqlink::WriteConfigBytesAndCheck(Target(), bytes, report);
    // The final read's requests count in the link's health as the items' do.
    const bool checked = end.Outcome == rqlink::TransferEnd::Done ||
                         end.Outcome == rqlink::TransferEnd::Changed || end.Checking;
    for (std::size_t k = 0; checked && k < (end.Checking ? end.Item : bytes.size()); ++k)
        Count(kResultOk);
    if (end.Outcome == rqlink::TransferEnd::Done) {
        emit ConfigWritten(true,
                           QStringLiteral("Zapsáno a ověřeno %1 z %1 bajtů").arg(bytes.size()));
        return;
    }
    if (end.Outcome == rqlink::TransferEnd::Failed) Count(end.Result);
    const rqlink::WriteAccount account =
        rqlink::AccountOfWrite(image, bytes, end, rqlink::ReaderOf(Target()));
    emit ConfigWritten(false, QString::fromStdString(
                                  ctl::WriteStory(account, ResultText(end.Result).toStdString())));
}

StudioLink::StudioLink(QObject* parent) : QObject(parent), worker_(new LinkWorker) {
    qRegisterMetaType<studio::LinkState>();
    qRegisterMetaType<QVector<studio::TrendReading>>();
    qRegisterMetaType<rqlink::ConfigImage>();
    thread_.setObjectName(QStringLiteral("rq270-studio link"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

void LinkWorker::Shutdown() {
    CancelScan();
    StopSampling();
    Close();
    delete passTimer_;
    passTimer_ = nullptr;
    delete probeTimer_;
    probeTimer_ = nullptr;
}

StudioLink::~StudioLink() {
    // Whoever listened is going: nothing the worker says from now on reaches them. A
    // transfer under way stops after its item, a report being gathered at its next step
    // (leaving no file); then the worker ends its work in its own thread, waited for, before
    // the thread goes.
    worker_->disconnect();
    worker_->StopTransfer();
    worker_->StopReport();
    LinkWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->Shutdown(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void StudioLink::Post(std::function<void(LinkWorker&)> job) {
    LinkWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void LinkWorker::MakeReport(const ReportJob& job) {
    stopReport_ = false;
    if (handle_ == 0) {
        emit ReportMade(false, false, QStringLiteral("Připojení k modulu není inicializováno."));
        return;
    }
    try {
        TData data = data_;
        ctl::ModuleLink link(data);
        link.UseOpenLink(handle_);
        // The report's requests count in the link's health as the window's own do.
        link.HearEachResult([this](uint8_t result) { Count(result); });
        link.CountRetriesIn(retry_);
        // Steps of a tenth: the trend's seconds show as they pass.
        const report::ReportRecord record = report::Gather(
            link, job.Request, [this](const std::string& what, double done, double total) {
                EmitHealth();
                emit ReportProgress(QString::fromUtf8(ctl::Tr(what.c_str())),
                                    static_cast<int>(done * 10), static_cast<int>(total * 10));
                return !stopReport_;
            });
        EmitHealth();
        if (record.Stopped) {
            emit ReportMade(false, false,
                            QStringLiteral("Protokol přerušen; žádný soubor nebyl zapsán."));
            return;
        }
        const ctl::RenderedReport rendered = ctl::RenderReport(record, job.Language, job.Form);
        // The file of the dialog's field, replaced as the save dialog offers, through the
        // user's own links only.
        platform::SaveProblem problem;
        if (!platform::SaveUserFile(job.Path, rendered.Text, true, problem)) {
            emit ReportMade(false, false,
                            QStringLiteral("Protokol nelze zapsat: %1")
                                .arg(QString::fromStdString(ctl::SaveProblemText(problem))));
            return;
        }
        const QString path = QString::fromStdString(job.Path);
        const QString findings = QString::number(rendered.Findings);
        emit ReportMade(
            true, rendered.Complete,
            rendered.Complete
                ? QStringLiteral("Protokol zapsán do %1 (zjištění: %2).").arg(path, findings)
                : QStringLiteral("Protokol zapsán do %1 (zjištění: %2); některé hodnoty nešlo "
                                 "přečíst, protokol je označuje.")
                      .arg(path, findings));
    } catch (const std::exception& e) {
        emit ReportMade(
            false, false,
            QStringLiteral("Protokol se nepodařil: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace studio
