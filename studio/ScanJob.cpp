/*
 * Probes addresses one by one at each speed, over an interface that it opens and closes itself.
 * Each timeout runs one Probe, which has SetUpRate prepare the interface when a new speed begins,
 * then asks one address for its identity and steps on. Finishing, cancelling and a failed setup
 * all meet in End, which stops the timer, closes the interface and reports the result. A handle_
 * of 0 means that no interface is open.
 */
#include "studio/ScanJob.h"

#include <QTimer>

#include "link/LinkSetup.h"
#include "link/ProbeWait.h"
#include "link/Txxx417.h"
#include "studio/LinkWorker.h"

namespace studio {

ScanJob::~ScanJob() {
    if (handle_ != 0) LinkClose(plan_.Link.Kind, &handle_);
}

void ScanJob::Start(const ScanPlan& plan) {
    worker_.Entering("ScanJob::Start");
    // A scan under way reports its end from plan_, done_ and found_, so this comes before they are
    // overwritten.
    Cancel();
    worker_.Close();
    plan_ = plan;
    scanning_ = true;
    rateIndex_ = 0;
    address_ = plan.First;
    rateReady_ = false;
    done_ = 0;
    found_ = 0;
    if (probeTimer_ == nullptr) {
        probeTimer_ = new QTimer(&worker_);
        QObject::connect(probeTimer_, &QTimer::timeout, &worker_, [this] { Probe(); });
    }
    if (plan_.Rates.empty() || plan_.First > plan_.Last) return End(true);
    probeTimer_->start(0);
}

// Silent when no scan runs, so Start and Shutdown can call it without a stray ScanFinished.
void ScanJob::Cancel() {
    worker_.Entering("ScanJob::Cancel");
    if (scanning_) End(false);
}

void ScanJob::Shutdown() {
    Cancel();
    delete probeTimer_;
    probeTimer_ = nullptr;
}

// The bounds are widened to int before the sum: 0 to 255 at three speeds gives 256 * 3 = 768.
int ScanJob::Total() const {
    return (plan_.Last - plan_.First + 1) * static_cast<int>(plan_.Rates.size());
}

void ScanJob::Probe() {
    if (rateIndex_ >= plan_.Rates.size()) return End(true);
    const uint32_t rate = plan_.Rates[rateIndex_];
    // On failure SetUpRate has already called End, so nothing is left to report here.
    if (!rateReady_ && !SetUpRate(rate)) return;
    emit worker_.ScanProgress(done_, Total(),
                              QStringLiteral("%1 Bd, adresa %2").arg(rate).arg(address_));
    const auto address = static_cast<uint8_t>(address_);
    const rqlink::ModuleIdentity identity =
        rqlink::ReadModuleIdentity(plan_.Link.Kind, handle_, address);
    ++done_;
    if (identity.Result == kResultOk) {
        ++found_;
        emit worker_.ScanFound(address_, rate, QString::fromStdString(identity.Text()));
    }
    emit worker_.ScanProgress(done_, Total(), QString());
    // address_ is an int so that it can pass a Last of 255. For addresses 1 to 3 at two speeds the
    // order is 1, 2, 3 at the first, then 1, 2, 3 at the second, set up anew.
    if (++address_ > plan_.Last) {
        address_ = plan_.First;
        ++rateIndex_;
        rateReady_ = false;
    }
    if (rateIndex_ >= plan_.Rates.size()) End(true);
}

bool ScanJob::SetUpRate(uint32_t rate) {
    rqlink::ProbeWaitRule rule;
    rule.Lan = plan_.Link.Kind == ikLanConverter;
    if (plan_.WaitMs != 0) rule.TimeoutMs = plan_.WaitMs;
    const uint32_t wait = rqlink::ProbeWaitMs(rule, rate);
    // The LAN library waits the UDP timeout it was opened with: each wait opens anew.
    if (rule.Lan || handle_ == 0) {
        if (handle_ != 0) LinkClose(plan_.Link.Kind, &handle_);
        handle_ = 0;
        // Must precede LinkParamsFor, which is given this link data. For three speeds a LAN
        // converter is opened three times, another kind once.
        if (rule.Lan) plan_.Link.UdpTimeout = wait;
        plan_.Link.LinkParams =
            rqlink::LinkParamsFor(plan_.Link, rqlink::StoredPortOrBase(plan_.Link));
        const uint32_t opened = LinkOpen(plan_.Link.Kind, &handle_, plan_.Link.LinkParams);
        if (opened != kResultOk) {
            // Keeps End from closing an interface that did not open; when LinkSetConfig fails
            // below, handle_ stays set and End closes it.
            handle_ = 0;
            End(false, LinkWorker::OpenFailedText(plan_.Link.Kind, opened));
            return false;
        }
    }
    const uint32_t set = LinkSetConfig(plan_.Link.Kind, handle_, rate, wait, LinkWorker::kLinkMode);
    if (set != kResultOk) {
        End(false, LinkWorker::OpenFailedText(plan_.Link.Kind, set));
        return false;
    }
    rateReady_ = true;
    return true;
}

void ScanJob::End(bool complete, const QString& failure) {
    scanning_ = false;
    if (probeTimer_ != nullptr) probeTimer_->stop();
    if (handle_ != 0) LinkClose(plan_.Link.Kind, &handle_);
    handle_ = 0;
    QString text =
        complete ? QStringLiteral("Prohledáno %1 sond").arg(Total())
                 : QStringLiteral("Hledání přerušeno po %1 z %2 sond").arg(done_).arg(Total());
    text += QStringLiteral(", nalezeno modulů: %1").arg(found_);
    if (!failure.isEmpty()) text += QStringLiteral(" – ") + failure;
    // Emitted last, so a slot that runs at once finds the interface closed and may start another
    // scan.
    emit worker_.ScanFinished(text, complete);
}

}  // namespace studio
