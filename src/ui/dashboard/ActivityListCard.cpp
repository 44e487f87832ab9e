/*
 * Shows the given runs in one column on a card, one RecentRunRow per record in the given order,
 * with indented hairlines between rows. It keeps the rows so showAges can later retell every age
 * from a new moment. Pressing a row calls showLog with that row's record.
 */
#include "ui/dashboard/ActivityListCard.h"

#include "ui/dashboard/RecentRunRow.h"
#include "ui/kit/Hairline.h"

#include <QVBoxLayout>

namespace mv {

ActivityListCard::ActivityListCard(const std::vector<BackupRunRecord>& records, bool showJob,
    std::function<void(const BackupRunRecord&)> showLog, const QDateTime& moment, QWidget* parent)
    : CardSurface(10, false, std::nullopt, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto* row = new RecentRunRow(records[i], showJob, moment, this);
        // The lambda keeps its own copy of the record, so the click does not depend on the vector
        // passed in.
        connect(row, &QAbstractButton::clicked, this, [showLog, record = records[i]] { showLog(record); });
        column->addWidget(row);
        m_rows.append(row);
        if (i + 1 < records.size())
            column->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 30, this));
    }
}

void ActivityListCard::showAges(const QDateTime& moment)
{
    for (RecentRunRow* row : std::as_const(m_rows))
        row->showAge(moment);
}

} // namespace mv
