#pragma once
// What a commissioning report is to hold besides the module's state: where and by whom, a
// remark, how long the trend runs, the configuration as found (a backup file), the
// certificates of verification records, the language and the file to write (a PDF, or one
// HTML page when its name ends in .html).
#include <QDialog>

#include "studio/LinkWorker.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace studio {

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReportDialog(QWidget* parent = nullptr);
    // The report asked for; false (and `error` set) when a field holds no usable value: no
    // file, a name that is neither .pdf nor .html, a reference that is no backup file, a
    // verification record that is none.
    bool Chosen(ReportJob& job, QString& error) const;

    QLineEdit* Site = nullptr;
    QLineEdit* Technician = nullptr;
    QPlainTextEdit* Note = nullptr;
    QDoubleSpinBox* TrendSeconds = nullptr;
    QLineEdit* Reference = nullptr;  // empty: none
    // Verification records (rq270ctl verify), separated by commas; empty: none.
    QLineEdit* Verifications = nullptr;
    QComboBox* Language = nullptr;  // 0 Czech, 1 English
    QLineEdit* File = nullptr;
    QLabel* Message = nullptr;

  private:
    void Accept();
};

}  // namespace studio
