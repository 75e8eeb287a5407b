#pragma once
// The input calibration window: guides the gain calibration of one analog input in its
// voltage or current range and stores the verified correction constant in the module.
#include <QDialog>
#include <chrono>
#include <cstdint>
#include <functional>

#include "link/Calibration.h"
#include "ui/BusyGuard.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
struct TData;
namespace rqlink {
enum class VerifyOutcome;
}

class TForm6 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    // Values of CalibrationStep.
    enum : uint8_t { StepIdle = 0, StepAwaitingVoltage = 1, StepAwaitingCurrent = 11 };

    uint8_t CalibrationStep = StepIdle;
    uint8_t CalibratedInput = 0;
    uint32_t LinkHandleCopy = 0;
    uint8_t ModuleAddressCopy = 0;
    double WorkValue = 0.0;
    double MeasuredValue = 0.0;
    double EnteredValue = 0.0;
    TData* Data = nullptr;

    // The settling pause before the input is measured. It blocks the window on purpose, so
    // no timer tick or click falls into a confirmation; tests may put a recorder here.
    static constexpr std::chrono::milliseconds kSettleTime = rqlink::kCalibrationSettleTime;
    std::function<void(std::chrono::milliseconds)> Wait;

    void FormCreate();
    void Button1Click();  // "Kalibrace": start
    void Button2Click();  // "Potvrzení": measure, compute and store the constant
    void Button3Click();  // "Cancel": close the window
    void Button4Click();  // "Zrušit": abandon the calibration
    void Timer1Timer();   // the live reading
    void VypisKalibraceUkoncena();

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildView();
    bool LinkReadyOrReport();
    void Status(const QString& text);
    void StatusResult(uint8_t result);
    void Append(const QString& line);
    void AppendClosingRule();
    void AppendReadyPrompt();
    void AppendStartBlock(bool current);
    void ConfirmStep();
    // Write-and-verify of one configuration byte with no pause between the two requests.
    rqlink::VerifyOutcome WriteAndVerify(uint8_t address, uint8_t value, uint8_t& result);
    // ReadChannel of `input` with the given handle; false and the code in `result` on failure.
    bool ReadInput(uint32_t handle, uint8_t input, uint8_t& result, uint8_t (&bytes)[4]);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Set while a handler talks to the module. Requests are synchronous and no messages are
    // handled meanwhile, but should any run, they must neither start a second exchange nor
    // close the window under the running handler.
    BusyGuard busy_;
    bool centred_ = false;
    // Set when writing the constant failed on the link: the module may hold it or not.
    bool constantUncertain_ = false;
};
