/*
 * Shows alarms as table rows backed by a deque, where row n of the table is entry n of lines_. Add
 * puts a new alarm at the front of both and trims both at the end, so the two stay in step. Both
 * acknowledge actions gather row numbers and go through Acknowledge, which marks the entries and
 * has ShowLine redraw them. ShowLine writes the cells from the entry, so the deque is the truth
 * and the table only its picture. Changed is emitted last, once entries, cells and buttons agree.
 */
#include "studio/AlarmList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "studio/AlarmLook.h"
#include "studio/LocaleNumber.h"

namespace studio {

namespace {

// The order is that of the cells array in ShowLine, and kColumns must equal the number of headers.
const char* const kHeaders[] = {"Čas", "Vstup", "Hodnota", "Mez", "Potvrzeno"};
constexpr int kColumns = 5;

// Lightness runs from 0 to 255, so the middle of the range parts dark from light.
bool IsDark(const QWidget& widget) {
    return widget.palette().color(QPalette::Base).lightness() < 128;
}

}  // namespace

AlarmList::AlarmList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Alarms"));
    auto* caption = new QLabel(QStringLiteral("A&larmy:"), this);
    Table = new QTableWidget(0, kColumns, this);
    Table->setObjectName(QStringLiteral("AlarmTable"));
    QStringList headers;
    for (const char* header : kHeaders) headers << QString::fromUtf8(header);
    Table->setHorizontalHeaderLabels(headers);
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    caption->setBuddy(Table);
    AckButton = new QPushButton(QStringLiteral("Potvrdit vy&brané"), this);
    AckButton->setObjectName(QStringLiteral("Acknowledge"));
    connect(AckButton, &QPushButton::clicked, this, &AlarmList::AcknowledgeSelected);
    AckAllButton = new QPushButton(QStringLiteral("Potvrdit vše&chny"), this);
    AckAllButton->setObjectName(QStringLiteral("AcknowledgeAll"));
    connect(AckAllButton, &QPushButton::clicked, this, &AlarmList::AcknowledgeAll);
    Note = new QLabel(this);
    Note->setObjectName(QStringLiteral("AlarmNote"));
    Note->setWordWrap(true);
    Note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Note->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addStretch();
    top->addWidget(AckButton);
    top->addWidget(AckAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(Table, 1);
    layout->addWidget(Note);
    // With no lines yet, this leaves both buttons disabled.
    ShowButtons();
}

// Analog input 3 gives "AIN3", digital input 3 "DIN3".
QString AlarmList::InputText(const AlarmEvent& event) {
    return QStringLiteral("%1%2")
        .arg(event.Digital ? QStringLiteral("DIN") : QStringLiteral("AIN"))
        .arg(event.Input);
}

QString AlarmList::ValueText(const AlarmEvent& event) {
    if (event.Digital) return event.Value != 0 ? QStringLiteral("1") : QStringLiteral("0");
    const QString value = LocaleNumber(event.Value, 'f', event.Decimals);
    // Both arguments go into one arg() call, so a "%1" inside the unit would not be replaced in
    // its turn.
    return event.Unit.empty()
               ? value
               : QStringLiteral("%1 %2").arg(value, QString::fromStdString(event.Unit));
}

// An analog event with Cause BelowLow, Bound 2 and Unit "V" gives "pod dolní mezí 2 V"; a digital
// change has no bound and returns from the switch.
QString AlarmList::LimitText(const AlarmEvent& event) {
    switch (event.Cause) {
        case AlarmCause::Rise:
            return QStringLiteral("změna 0→1");
        case AlarmCause::Fall:
            return QStringLiteral("změna 1→0");
        case AlarmCause::BelowLow:
        case AlarmCause::AboveHigh:
            break;
    }
    // The bound is formatted with up to 10 significant digits, not with the event's Decimals as
    // the value is.
    const QString bound = LocaleNumber(event.Bound, 'g', 10);
    return QStringLiteral("%1 %2%3").arg(
        event.Cause == AlarmCause::BelowLow ? QStringLiteral("pod dolní mezí")
                                            : QStringLiteral("nad horní mezí"),
        bound,
        event.Unit.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(event.Unit));
}

void AlarmList::Add(const AlarmEvent& event) {
    lines_.push_front({event, false, {}});
    Table->insertRow(0);
    // Adding to 1000 lines makes 1001 for a moment; the oldest then leaves the deque and the table
    // together, acknowledged or not.
    if (Lines() > kMaxLines) {
        lines_.pop_back();
        Table->removeRow(Table->rowCount() - 1);
    }
    ShowLine(0);
    ShowButtons();
    emit Changed();
}

// Needs a row that exists in both lines_ and the table.
void AlarmList::ShowLine(int row) {
    const Line& line = lines_[static_cast<std::size_t>(row)];
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(line.Event.Moment.time_since_epoch())
            .count());
    const QString cells[kColumns] = {
        moment.toString(QStringLiteral("HH:mm:ss.zzz")), InputText(line.Event),
        ValueText(line.Event), LimitText(line.Event),
        line.Acknowledged ? line.When.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("ne")};
    const AlarmColours look = AlarmLook(IsDark(*Table));
    for (int column = 0; column < kColumns; ++column) {
        QTableWidgetItem* cell = Table->item(row, column);
        // insertRow creates no items, so a new row gets its cells here; later calls reuse them.
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            Table->setItem(row, column, cell);
        }
        cell->setText(cells[column]);
        QFont font = cell->font();
        font.setBold(!line.Acknowledged);
        cell->setFont(font);
        if (line.Acknowledged) {
            // An empty QVariant removes the stored colour, and the cell falls back to the table's
            // palette.
            cell->setData(Qt::BackgroundRole, QVariant());
            cell->setData(Qt::ForegroundRole, QVariant());
        } else {
            cell->setBackground(look.Background);
            cell->setForeground(look.Text);
        }
    }
}

// The alarm tint is stored in the cells as fixed colours, which a new palette does not replace by
// itself.
void AlarmList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    for (int row = 0; row < Lines(); ++row) ShowLine(row);
}

void AlarmList::AcknowledgeSelected() {
    // The selection lists a row once per selected cell, five times for a whole row; the set
    // reduces that to one.
    std::set<int> rows;
    for (const QModelIndex& index : Table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    // None chosen: the line the keyboard stands on.
    if (rows.empty() && Table->currentIndex().isValid()) rows.insert(Table->currentIndex().row());
    Acknowledge(rows);
}

void AlarmList::AcknowledgeAll() {
    std::set<int> rows;
    for (int row = 0; row < Lines(); ++row) rows.insert(row);
    Acknowledge(rows);
}

// Rows already acknowledged are skipped and keep their first time. The clock is read once, so
// lines acknowledged together carry the same moment. When no row changes, Changed is not emitted.
void AlarmList::Acknowledge(const std::set<int>& rows) {
    bool any = false;
    const QDateTime now = QDateTime::currentDateTime();
    for (const int row : rows) {
        Line& line = lines_[static_cast<std::size_t>(row)];
        if (line.Acknowledged) continue;
        line.Acknowledged = true;
        line.When = now;
        ShowLine(row);
        any = true;
    }
    if (!any) return;
    ShowButtons();
    emit Changed();
}

// Open lines of AIN0 and AIN3 give 1 + 8 = 9. Several lines of one input share its bit, which
// stays set until the last of them is acknowledged.
unsigned AlarmList::UnacknowledgedAin() const {
    unsigned inputs = 0;
    for (const Line& line : lines_)
        if (!line.Acknowledged && !line.Event.Digital) inputs |= 1u << line.Event.Input;
    return inputs;
}

// Like UnacknowledgedAin, for the digital lines; the shift needs Input below 32.
uint32_t AlarmList::UnacknowledgedDin() const {
    uint32_t inputs = 0;
    for (const Line& line : lines_)
        if (!line.Acknowledged && line.Event.Digital) inputs |= 1u << line.Event.Input;
    return inputs;
}

void AlarmList::SetNote(const QString& text) {
    Note->setText(text);
    Note->setVisible(!text.isEmpty());
}

// Enabled by any open line, whatever is selected, as AcknowledgeSelected can fall back to the
// current row.
void AlarmList::ShowButtons() {
    bool open = false;
    for (const Line& line : lines_) open = open || !line.Acknowledged;
    AckButton->setEnabled(open);
    AckAllButton->setEnabled(open);
}

}  // namespace studio
