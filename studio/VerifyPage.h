#pragma once
// The loop check's page ("Ověření"), the steps of rq270ctl verify by keyboard alone: the
// input, its test points, tolerance and readings a point, what the record names; "Jak
// nalezeno" or "Jak ponecháno" starts a run, each point says what to apply and Enter in the
// reference's field (empty: the value asked for) measures it, Esc stops the run; "Kalibrovat"
// adjusts the input against the value in that field. A finished run is saved as rq270ctl's record
// (an as-left run completes the input's open as-found record); a run stopped saves nothing.
#include <QString>
#include <QVector>
#include <QWidget>
#include <vector>

#include "service/Verification.h"
#include "studio/LinkWorker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace studio {

class VerifyJob;

class VerifyPage : public QWidget {
    Q_OBJECT
  public:
    VerifyPage(StudioLink& link, QWidget* parent = nullptr);
    ~VerifyPage() override;

    void StartAsFound() { Start("as-found"); }
    void StartAsLeft() { Start("as-left"); }
    void MeasurePoint();
    void Calibrate();
    void Stop();
    bool Running() const { return running_; }
    // The file of the last record saved, in the records' folder.
    const QString& LastRecord() const { return lastRecord_; }

    QComboBox* Input = nullptr;
    QLineEdit* Points = nullptr;
    QLineEdit* Tolerance = nullptr;
    QSpinBox* Samples = nullptr;
    QLineEdit* Tag = nullptr;
    QLineEdit* Loop = nullptr;
    QLineEdit* Description = nullptr;
    QLineEdit* Instrument = nullptr;
    QLineEdit* Technician = nullptr;
    QLineEdit* Company = nullptr;
    QLineEdit* Site = nullptr;
    QLineEdit* Records = nullptr;
    QPushButton* AsFoundButton = nullptr;
    QPushButton* AsLeftButton = nullptr;
    QPushButton* CalibrateButton = nullptr;
    QPushButton* StopButton = nullptr;
    QLabel* Prompt = nullptr;
    QLineEdit* Applied = nullptr;
    QTableWidget* Table = nullptr;
    QLabel* Status = nullptr;

  signals:
    // A run ended: saved (`saved`), or stopped or failed.
    void RunEnded(bool saved, QString text);
    void CalibrationEnded(bool ok, QString text);

  private:
    void Start(const char* stage);
    void Began(bool ok, int config, int constant, const QString& link, int address,
               const QString& text);
    void Measured(bool ok, const QVector<double>& readings, const QString& text);
    void Calibrated(bool ok, const QString& text);
    void AskPoint();
    void Finish();
    void End(bool saved, const QString& text);
    void ShowState();

    StudioLink& link_;
    VerifyJob* job_;  // lives in the link's thread
    QString identity_;
    bool open_ = false;
    bool running_ = false;
    bool busy_ = false;  // a request of the job is under way
    ctl::VerificationRecord record_;
    ctl::VerifyRun run_;
    std::vector<ctl::PointSpec> pointsTyped_;  // resolved once the range is read
    std::vector<double> nominals_;
    double applied_ = 0;
    std::size_t point_ = 0;
    int samples_ = 0;
    QString lastRecord_;
};

}  // namespace studio
