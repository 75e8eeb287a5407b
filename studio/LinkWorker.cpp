#include "studio/LinkWorker.h"

#include <algorithm>

#include "link/LinkSetup.h"
#include "link/Txxx417.h"
#include "service/ModuleLink.h"

namespace studio {

namespace {

const QString kOpenFailedPrefix = QStringLiteral("Chyba inicializace připojení - ");

}  // namespace

LinkWorker::~LinkWorker() {
    // Shutdown() ended every job in the link's thread; a link still open goes with the worker.
    if (handle_ != 0) LinkClose(data_.Kind, &handle_);
}

void LinkWorker::Entering(const char* entry) {
    Q_ASSERT_X(OnWorkerThread(), entry, "a job of the studio's link entered off the link's thread");
    emit JobEntered(entry);
}

QString LinkWorker::ResultText(uint32_t result) const {
    return KindResultText(data_.Kind, result);
}

QString LinkWorker::KindResultText(uint8_t kind, uint32_t result) {
    const std::string text = rqlink::LinkResultText(kind, result);
    return text.empty() ? QStringLiteral("kód výsledku %1").arg(result)
                        : QString::fromStdString(text);
}

QString LinkWorker::OpenFailedText(uint8_t kind, uint32_t result) {
    return kOpenFailedPrefix + KindResultText(kind, result);
}

void LinkWorker::Fail(const QString& text) {
    CloseHandle();
    EmitHealth();
    emit OpenFailed(text);
}

bool LinkWorker::TakeLinkCount() {
    if (!linkCounts_ || handle_ == 0) return false;
    ctl::LinkStatsBlock words{};
    if (!ctl::LinkStatsWords(data_.Kind, handle_, words)) return false;
    health_.Requests = requestsBefore_ + words[lsRequests];
    return true;
}

void LinkWorker::CloseHandle() {
    linked_ = false;
    answering_ = true;
    if (handle_ == 0) return;
    // The closing link's last requests, before its library forgets them.
    TakeLinkCount();
    LinkClose(data_.Kind, &handle_);
    handle_ = 0;
    linkCounts_ = false;
}

void LinkWorker::Open(const TData& data) {
    Entering("LinkWorker::Open");
    Close();
    data_ = data;
    // The library copies the IP text while it opens; data_ keeps it alive until then.
    data_.LinkParams = rqlink::LinkParamsFor(data_, rqlink::StoredPortOrBase(data_));
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(data_.Kind, &handle, data_.LinkParams);
    if (opened != kResultOk) return Fail(OpenFailedText(data_.Kind, opened));
    handle_ = handle;
    requestsBefore_ = health_.Requests;
    ctl::LinkStatsBlock words{};
    linkCounts_ = ctl::LinkStatsWords(data_.Kind, handle_, words);
    if (linkCounts_) requestsBefore_ -= std::min<uint64_t>(requestsBefore_, words[lsRequests]);
    const uint32_t timeout = BaudCodeToTimeout(BaudRateToCode(data_.BaudRate));
    const uint32_t set = LinkSetConfig(data_.Kind, handle_, data_.BaudRate, timeout, kLinkMode);
    if (set != kResultOk) return Fail(OpenFailedText(data_.Kind, set));
    const rqlink::ModuleIdentity identity = rqlink::ReadModuleIdentity(
        data_.Kind, handle_, data_.ModuleAddress, [this](uint8_t result) { Count(result); },
        &retry_);
    if (identity.Result != kResultOk) return Fail(ResultText(identity.Result));
    LinkState state;
    state.Open = true;
    state.Identity = QString::fromStdString(identity.Text());
    state.Address = data_.ModuleAddress;
    state.BaudRate = data_.BaudRate;
    linked_ = true;
    answering_ = true;
    emit Opened(state);
}

void LinkWorker::Close() {
    Entering("LinkWorker::Close");
    if (sampling_.Running()) {
        sampling_.Stop();
        emit SamplingStopped(QStringLiteral("Spojení ukončeno"));
    }
    if (overview_.Running()) overview_.Stop();
    if (handle_ == 0) return;
    CloseHandle();
    EmitHealth();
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
    const QString text = result == 0 ? QString() : ResultText(result);
    health_.Count(result, text.toStdString());
    lastFailed_ = result != 0;
    if (linked_ && lastFailed_ && answering_) {
        answering_ = false;
        emit LinkLost(text, QDateTime::currentDateTime());
    } else if (linked_ && !lastFailed_ && !answering_) {
        answering_ = true;
        emit LinkAnswers();
    }
    // While sampling the health goes out with the batches, so that a fast link does not
    // flood the window with one text a request; a failure goes out at once.
    // The overview's likewise with its readings.
    if ((!sampling_.Running() && !overview_.Running()) || result != 0) EmitHealth();
}

void LinkWorker::EmitHealth() {
    health_.Retries = retry_.Retries;
    TakeLinkCount();
    emit HealthChanged(QString::fromStdString(health_.Text()), lastFailed_);
}

void LinkWorker::Shutdown() {
    Entering("LinkWorker::Shutdown");
    scan_.Shutdown();
    sampling_.Shutdown();
    overview_.Shutdown();
    Close();
}

StudioLink::StudioLink(QObject* parent) : QObject(parent), worker_(new LinkWorker) {
    qRegisterMetaType<studio::LinkState>();
    qRegisterMetaType<QVector<studio::TrendReading>>();
    qRegisterMetaType<rqlink::ConfigImage>();
    qRegisterMetaType<studio::OverviewReading>();
    thread_.setObjectName(QStringLiteral("rq270-studio link"));
    worker_->moveToThread(&thread_);
    thread_.start();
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

}  // namespace studio
