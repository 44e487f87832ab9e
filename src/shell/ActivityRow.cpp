/*
 * Shows one past backup run as a row: a dot in the colour of its result, the job and an arrow when
 * asked for, then the destination, an error line when there is one, and its time on the right.
 * refresh keeps the record and refills every label. showAge tells the time again from the status
 * board's moment on each agesChanged. text() joins what the row shows into one line.
 */
#include "shell/ActivityRow.h"

#include "ui/kit/ElidedLabel.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/shared/ActivityRowPresentation.h"
#include "ui/models/shared/StatusBoard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

namespace P = ActivityRowPresentation;

// showJob decides both whether the job and arrow labels exist and how the destination looks. It is
// the larger, secondary text after a job name, or smaller and tertiary alone. refresh and text()
// test m_job for that.
ActivityRow::ActivityRow(StatusBoard& status, const BackupRunRecord& record, bool showJob, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_dot(new StatusDot(Palette::accent, false, 6, this))
    , m_destination(showJob ? new ElidedLabel({}, kitFont(13), Palette::labelSecondary, Qt::ElideRight, this)
                            : new ElidedLabel({}, kitFont(12), Palette::labelTertiary, Qt::ElideRight, this))
    , m_error(new ElidedLabel({}, kitFont(12), Palette::labelTertiary, Qt::ElideRight, this))
    , m_time(new TextLabel({}, kitFont(12), Palette::labelTertiary, this))
{
    auto* names = new QHBoxLayout;
    names->setSpacing(4);
    if (showJob) {
        m_job = new ElidedLabel({}, kitFont(13, QFont::Medium), Palette::label, Qt::ElideRight, this);
        m_arrow = new TextLabel({}, kitFont(12), Palette::labelTertiary, this);
        names->addWidget(m_job);
        names->addWidget(m_arrow);
    }
    names->addWidget(m_destination);
    names->addStretch();

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addLayout(names);
    lines->addWidget(m_error);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addLayout(lines, 1);
    layout->addWidget(m_time, 0, Qt::AlignVCenter);
    // The time keeps its width, and the names and error take the row's stretch and elide instead.
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(&m_status, &StatusBoard::agesChanged, this, &ActivityRow::showAge);
    refresh(record);
}

void ActivityRow::refresh(const BackupRunRecord& record)
{
    // Kept so that showAge, called on its own by the board's signal, still has the record's time.
    m_record = record;
    m_dot->setColor(P::resultColor(record.result));
    if (m_job) {
        m_job->setText(record.jobName);
        m_arrow->setText(P::routeArrow(record));
    }
    m_destination->setText(record.destinationName);
    // Without an error the line is emptied and hidden, and the row is one line high.
    const std::optional<QString> error = P::errorLine(record);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    showAge();
}

void ActivityRow::showAge()
{
    m_time->setText(P::timeText(m_record, m_status.moment()));
}

QString ActivityRow::text() const
{
    QString names = m_destination->text();
    if (m_job)
        names = m_job->text() + QLatin1Char(' ') + m_arrow->text() + QLatin1Char(' ') + names;
    QStringList parts { names };
    // Visibility, set in refresh, decides whether the error is included. For example: "job →
    // destination, error, time".
    if (!m_error->isHidden())
        parts.append(m_error->text());
    parts.append(m_time->text());
    return parts.join(QStringLiteral(", "));
}

} // namespace mv
