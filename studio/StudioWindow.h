#pragma once
// rq270-studio's main window: the link (from the program's settings file or chosen here), its
// state and health in the status bar, and the views on the module in tabs.
#include <QDateTime>
#include <QMainWindow>
#include <memory>

#include "link/Dekl.h"
#include "studio/LinkWorker.h"

class QAction;
class QProgressDialog;
class QSettings;
class QLabel;
class QPushButton;
class QTabWidget;

namespace studio {

class ConfigPage;
class ModuleListPanel;
class ModulePage;
class ModuleSessions;
class ScanPage;
class TrendPage;

class StudioWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Links to the module `settings` name (the program's settings file, by main()) once shown.
    // `layout` (when given) keeps the window's size, place and choices for the next start.
    explicit StudioWindow(const TData& settings, QSettings* layout = nullptr,
                          QWidget* parent = nullptr);
    ~StudioWindow() override;

    StudioLink& Link() { return link_; }
    const LinkState& State() const { return state_; }

    // Opens the link of `settings`; what comes of it arrives as the worker's signals.
    void Connect(const TData& settings);
    void Retry() { Connect(settings_); }
    void Disconnect();
    void ChooseLink();
    // Asks what the commissioning report is to hold, then makes it.
    void AskForReport();
    // Gathers the report over the open link (in the link's thread), with a progress dialog
    // that can stop it; ReportFinished says how it went.
    void MakeReport(ReportJob job);
    // "Rozhraní: LAN konvertor RQ-1417, 127.0.0.1:5000 – adresa modulu 1, 9600 Bd".
    static QString Describe(const TData& settings);
    // The modules of the inventory file `path` added to the module list; false when it cannot
    // be read (the list's note and a message say why).
    bool OpenInventory(const QString& path);
    // What the pages showed for each module (studio/StudioWindowModules.cpp), and the key of
    // the module whose session the pages show.
    ModuleSessions& Sessions() { return *sessions_; }
    const QString& SessionKey() const { return sessionKey_; }

    QAction* ChooseAction = nullptr;
    QAction* RetryAction = nullptr;
    QAction* DisconnectAction = nullptr;
    QAction* QuitAction = nullptr;
    QAction* OpenRecordingAction = nullptr;  // a recording of the trend, read only
    QAction* ReportAction = nullptr;
    QAction* OpenInventoryAction = nullptr;
    QAction* SaveInventoryAction = nullptr;
    QAction* ModulesAction = nullptr;  // shows and hides the module list
    ModuleListPanel* Modules = nullptr;
    QAction* DoctorAction = nullptr;            // "Diagnostika…" (studio/DoctorDialog)
    QProgressDialog* ReportProgress = nullptr;  // while a report is gathered
    QString LastReport;                         // what became of the last report
    QTabWidget* Views = nullptr;
    // Made once the first frame is painted (or half a second after the window was made, when
    // it was not shown): until then nullptr, their tabs holding empty pages.
    TrendPage* Trend = nullptr;
    ScanPage* Scan = nullptr;
    ConfigPage* Config = nullptr;
    ModulePage* Module = nullptr;       // the module at a glance, on the Modul page
    QLabel* LinkMessage = nullptr;      // the connection page's text: progress, success, failure
    QLabel* LinkDescription = nullptr;  // the link asked for
    QPushButton* RetryButton = nullptr;
    QLabel* IdentityPanel = nullptr;
    QLabel* AddressPanel = nullptr;
    QLabel* SpeedPanel = nullptr;
    QLabel* HealthPanel = nullptr;

  signals:
    // The link is open (true) or gone (false).
    void LinkChanged(bool open);
    void ReportFinished(bool written);
    // The window's first frame is painted: what the start can leave until then follows.
    void FirstPainted();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void RestoreLayout();
    void SaveLayout();
    void Opened(const LinkState& state);
    void OpenFailed(const QString& text);
    void Closed();
    void PagesLoseLink();
    void ShowState();
    void ReportMade(bool written, bool complete, const QString& text);
    void LinkLost(const QString& text, const QDateTime& since);
    void LinkAnswers();
    // The health panel's look: its own while the last request failed.
    void ShowHealth(const QString& text, bool failing);
    QString ConnectedText() const;

    TData settings_;
    QSettings* layout_ = nullptr;
    LinkState state_;
    bool connecting_ = false;
    bool reporting_ = false;
    bool reopenAfterScan_ = false;  // the link was open when a scan closed it
    // The link of the start opens once the first frame is painted (its thread's work would
    // delay it), or after a bound should no frame come.
    bool painted_ = false;
    bool openOnPaint_ = false;
    void AfterFirstPaint();
    void BuildPages();
    bool closing_ = false;  // the window was closed while a report or scan ran
    bool lost_ = false;     // the open link's module does not answer
    QString lostText_;      // "spojení ztraceno od 15:12:03"
    // The view the window had at its last close, shown once a module is linked; until then
    // the Modul page says what the link is doing. -1: none waits.
    int viewOnLink_ = -1;
    QString languageNote_;  // why the report is not in the language asked for
    // The module list and the sessions per module (studio/StudioWindowModules.cpp).
    void SetUpModules(QMenu* linkMenu);
    void PostOpen(const TData& settings);
    void ChooseModule(const TData& link);
    // Before `next` is linked: the session of the module left is kept and that of `next`
    // (when it has one) shown.
    void SwitchSession(const TData& next);
    void KeepSession();
    void RestoreSession();
    std::unique_ptr<ModuleSessions> sessions_;
    QString sessionKey_;  // the module whose session the pages show
    StudioLink link_;
};

}  // namespace studio
