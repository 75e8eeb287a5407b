#pragma once
// "Diagnostika…": rq270ctl doctor's checks on the studio's link, one line each as they come,
// and the support bundle saved where the technician chooses. The checks run on the link's
// thread, which lets its link go for them (a serial device is one link's at a time) and opens
// it again afterwards when it was open.
#include <QDialog>
#include <QString>

#include "link/Dekl.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace studio {

class LinkWorker;
class StudioLink;

class DoctorDialog : public QDialog {
    Q_OBJECT
  public:
    // The checks of the link `settings`; `reopen`: the window's link was open.
    DoctorDialog(StudioLink& link, const TData& settings, bool reopen, QWidget* parent = nullptr);

    // Runs the checks; with a `bundle` path also writes the bundle there.
    void Run(const QString& bundle = QString());
    bool Running() const { return running_; }
    // The job on the link's thread: the checks, the bundle, the link again.
    static void RunOnLink(LinkWorker& worker, const TData& settings, bool reopen,
                          const std::string& bundle, DoctorDialog* to);

    QPlainTextEdit* Lines = nullptr;
    QLabel* Message = nullptr;
    QPushButton* RunButton = nullptr;
    QPushButton* BundleButton = nullptr;
    QPushButton* CloseButton = nullptr;

  signals:
    void Finished(int exitCode);

  protected:
    void reject() override;  // not while the checks run: the job speaks to this dialog

  private:
    void AskForBundle();
    void Line(const QString& line);
    void End(int exitCode, const QString& message);

    StudioLink& link_;
    TData settings_;
    bool reopen_;
    bool running_ = false;
};

}  // namespace studio
