/*
 * Builds the form for a commissioning report and turns what was entered into a ReportJob. Chosen
 * does the checking: it goes from the file's name through the texts and the reference to the
 * verification records and stops at the first it cannot use. The button that makes the report
 * leads to Accept, which runs Chosen on a job it then drops and closes the dialog only when that
 * succeeds. The job itself is had by calling Chosen, which reads the fields and the named files
 * anew each time.
 */
#include "studio/ReportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/MessageText.h"
#include "service/Verification.h"
#include "studio/BackupFileReading.h"

namespace studio {

namespace {

// A line edit with a "…" button beside it that asks for a file.
QWidget* WithBrowse(QLineEdit* edit, const QString& caption, bool save, const QString& filter,
                    QWidget* parent) {
    // The edit needs its object name before this call, since the button's is made from it:
    // "Reference" gives "ReferenceBrowse". Adding the edit to the layout also makes the row its
    // parent.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* browse = new QPushButton(caption, row);
    browse->setObjectName(edit->objectName() + QStringLiteral("Browse"));
    layout->addWidget(browse);
    // With `edit` as the context the connection ends when the edit is deleted.
    QObject::connect(browse, &QPushButton::clicked, edit, [edit, save, filter] {
        const QString chosen =
            save ? QFileDialog::getSaveFileName(edit, QString(), edit->text(), filter)
                 : QFileDialog::getOpenFileName(edit, QString(), edit->text(), filter);
        // A cancelled file dialog returns an empty string, and the field keeps its text. A choice
        // replaces the whole text.
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    return row;
}

// The typed texts as the command line's are kept: printable, whatever was pasted.
std::string Typed(const QString& text) {
    return ctl::Printable(text.toStdString());
}

}  // namespace

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(QStringLiteral("Protokol o uvedení do provozu"));
    Site = new QLineEdit(this);
    Site->setObjectName(QStringLiteral("Site"));
    Technician = new QLineEdit(this);
    Technician->setObjectName(QStringLiteral("Technician"));
    Note = new QPlainTextEdit(this);
    Note->setObjectName(QStringLiteral("Note"));
    // Tab moves on to the next field instead of typing a tab, so the keyboard can get out of the
    // note.
    Note->setTabChangesFocus(true);
    // Four lines of the current font and 12 pixels more: a line spacing of 16 gives 76 pixels.
    Note->setFixedHeight(Note->fontMetrics().lineSpacing() * 4 + 12);
    TrendSeconds = new QDoubleSpinBox(this);
    TrendSeconds->setObjectName(QStringLiteral("TrendSeconds"));
    TrendSeconds->setRange(0, 3600);
    TrendSeconds->setDecimals(1);
    TrendSeconds->setValue(10);
    TrendSeconds->setSuffix(QStringLiteral(" s"));
    // Qt shows this text in place of the lowest value, so 0 seconds reads as no trend.
    TrendSeconds->setSpecialValueText(QStringLiteral("bez trendu"));
    Reference = new QLineEdit(this);
    Reference->setObjectName(QStringLiteral("Reference"));
    Reference->setPlaceholderText(QStringLiteral("záloha konfigurace (nepovinné)"));
    Verifications = new QLineEdit(this);
    Verifications->setObjectName(QStringLiteral("Verifications"));
    Verifications->setPlaceholderText(
        QStringLiteral("záznamy ověření rq270ctl verify (nepovinné, oddělené čárkou)"));
    Language = new QComboBox(this);
    Language->setObjectName(QStringLiteral("Language"));
    Language->addItems({QStringLiteral("česky"), QStringLiteral("anglicky")});
    // The index follows the order of the items above, and Chosen reads it back the same way; a
    // change of order must be made in all three places. A locale that is not English starts with
    // Czech.
    Language->setCurrentIndex(report::LanguageOfLocale() == report::Language::English ? 1 : 0);
    File = new QLineEdit(this);
    File->setObjectName(QStringLiteral("File"));
    File->setPlaceholderText(QStringLiteral("protokol.pdf nebo protokol.html"));
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);

    auto* form = new QFormLayout;
    // The buddy is given apart from the field because in a row with a browse button the field is
    // the container, while the label's Alt key has to reach the line edit inside it.
    const auto addRow = [&](const QString& caption, QWidget* field, QWidget* buddy) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(buddy);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("&Místo"), Site, Site);
    addRow(QStringLiteral("&Technik"), Technician, Technician);
    addRow(QStringLiteral("&Poznámka"), Note, Note);
    addRow(QStringLiteral("Tre&nd"), TrendSeconds, TrendSeconds);
    addRow(QStringLiteral("&Reference"),
           WithBrowse(Reference, QStringLiteral("Vy&brat…"), false, BackupOpenFilter(), this),
           Reference);
    addRow(QStringLiteral("&Ověření"),
           WithBrowse(Verifications, QStringLiteral("V&ybrat…"), false,
                      QStringLiteral("Záznam ověření (*.json)"), this),
           Verifications);
    addRow(QStringLiteral("&Jazyk"), Language, Language);
    addRow(QStringLiteral("&Soubor"),
           WithBrowse(File, QStringLiteral("&Uložit jako…"), true,
                      QStringLiteral("PDF (*.pdf);;HTML (*.html)"), this),
           File);

    auto* buttons = new QDialogButtonBox(this);
    auto* make =
        buttons->addButton(QStringLiteral("&Vytvořit protokol"), QDialogButtonBox::AcceptRole);
    make->setObjectName(QStringLiteral("Make"));
    // Enter in a line edit presses this button.
    make->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("&Zrušit"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Goes to the dialog's own Accept rather than QDialog::accept, so that the fields are checked
    // before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);
    layout->addLayout(form);
    layout->addWidget(Message);
    layout->addWidget(buttons);
}

// Fills `job` as it goes, so after a false it may be half filled and must not be used. `error` is
// written only on failure.
bool ReportDialog::Chosen(ReportJob& job, QString& error) const {
    // Trimmed so that a blank after the ending does not get the name refused. The ending alone
    // picks the form, in either case of letters: "A.PDF" is a PDF, "a.pdf.html" is HTML.
    const QString file = File->text().trimmed();
    if (file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        job.Form = ctl::ReportForm::Pdf;
    } else if (file.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) ||
               file.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive)) {
        job.Form = ctl::ReportForm::Html;
    } else {
        error = file.isEmpty() ? QStringLiteral("Zadejte soubor protokolu.")
                               : QStringLiteral("Soubor protokolu musí končit .pdf nebo .html.");
        return false;
    }
    job.Path = file.toStdString();
    // Starts from a fresh request, so that a job used before does not keep a reference that has
    // since been emptied.
    job.Request = report::ReportRequest();
    job.Request.Program = "rq270-studio";
    job.Request.Site = Typed(Site->text());
    job.Request.Technician = Typed(Technician->text());
    job.Request.Note = ctl::PrintableLines(Note->toPlainText().toStdString());
    job.Request.TrendSeconds = TrendSeconds->value();
    const QString reference = Reference->text().trimmed();
    if (!reference.isEmpty()) {
        rqlink::ConfigImage image{};
        QString cause;
        // Read now rather than when the report is made: a bad file is told while the field can
        // still be corrected, and the job carries the image itself.
        if (!ReadBackupFile(reference, image, cause)) {
            error = QStringLiteral("Referenci %1 nelze použít: %2").arg(reference, cause);
            return false;
        }
        job.Request.Reference = image;
        job.Request.ReferenceName = Typed(reference);
    }
    job.Verifications.clear();
    // "a.json, b.json" gives two names, trimmed below; the empty part in "a.json,,b.json" is
    // dropped.
    for (const QString& path : Verifications->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = path.trimmed();
        ctl::VerificationRecord record;
        std::string cause;
        // There are two ways to fail: a false return with the reason in `cause`, or a thrown
        // ctl::Error whose text is copied there. Both go on to the message below, while a good
        // record leaves by `continue`.
        try {
            if (ctl::ParseRecord(ctl::ReadInputFile("rq270-studio", name.toStdString()), record,
                                 cause)) {
                job.Verifications.push_back(record);
                continue;
            }
        } catch (const ctl::Error& e) {
            cause = e.what();
        }
        error = QStringLiteral("Záznam ověření %1 nelze použít: %2")
                    .arg(name, QString::fromStdString(cause));
        return false;
    }
    job.Language =
        Language->currentIndex() == 1 ? report::Language::English : report::Language::Czech;
    return true;
}

// Differs by one capital from QDialog's accept(), which closes the dialog. On a refusal the dialog
// stays open with the reason in Message and the fields untouched.
void ReportDialog::Accept() {
    ReportJob job;
    QString error;
    if (!Chosen(job, error)) {
        Message->setText(error);
        return;
    }
    accept();
}

}  // namespace studio
