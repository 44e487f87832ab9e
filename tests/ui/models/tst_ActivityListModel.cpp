#include "ui/models/dashboard/ActivityListModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace mv;

namespace {

const QDateTime now(QDate(2026, 12, 9), QTime(18, 0), Qt::UTC);

// A run named by a letter: its id follows from the letter, so the same letter is the same run in two lists.
struct Run {
    char name;
    int day; // of December 2026
    int hour;
    RunResult result = RunResult::success;
};

std::vector<BackupRunRecord> records(const QList<Run>& runs)
{
    std::vector<BackupRunRecord> list;
    for (const Run& run : runs) {
        BackupRunRecord record;
        record.id = QUuid::createUuidV5(QUuid(), QByteArray(1, run.name));
        record.jobName = QString(QLatin1Char(run.name));
        record.startedAt = QDateTime(QDate(2026, 12, run.day), QTime(run.hour, 0), Qt::UTC);
        record.result = run.result;
        list.push_back(record);
    }
    return list;
}

// The model's rows as text: a day's title, or a run's letter, result and place in its day and list.
QStringList shown(const ActivityListModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const BackupRunRecord* record = model.record(row);
        if (!record) {
            rows << index.data(ActivityListModel::TextsRole).toStringList().first();
            continue;
        }
        rows << QStringLiteral("%1 %2%3%4%5")
                    .arg(record->jobName, toString(record->result),
                        index.data(ActivityListModel::FirstInDayRole).toBool() ? " first" : "",
                        index.data(ActivityListModel::LastInDayRole).toBool() ? " last" : "",
                        index.data(ActivityListModel::LastInListRole).toBool() ? " end" : "");
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(QList<Run>)

class tst_ActivityListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new list updates the rows it shares with the old one in place, as a view that keeps what it made of
    // them needs: whatever changes, the rows end as a fresh list's, every step told consistently, and only a
    // list with nothing in common or in another order is a reset.
    void newListMovesOnlyWhatChanged_data()
    {
        QTest::addColumn<QList<Run>>("before");
        QTest::addColumn<QList<Run>>("after");
        QTest::addColumn<bool>("reset");
        const Run a { 'a', 9, 10 }, b { 'b', 9, 9 }, c { 'c', 9, 11 }, old { 'o', 8, 12 };
        QTest::newRow("a run on top") << QList { a, b } << QList { c, a, b } << false;
        QTest::newRow("a run ends") << QList { a, b } << QList { Run { 'a', 9, 10, RunResult::failed }, b }
                                    << false;
        QTest::newRow("a new day on top") << QList { old } << QList { a, old } << false;
        QTest::newRow("the last drops off") << QList { a, b, old } << QList { c, a, b } << false;
        QTest::newRow("a day's only run leaves") << QList { a, old } << QList { a } << false;
        QTest::newRow("one in the middle leaves") << QList { c, a, b } << QList { c, b } << false;
        QTest::newRow("the same") << QList { a, b } << QList { a, b } << false;
        QTest::newRow("another order") << QList { a, b } << QList { Run { 'b', 9, 12 }, a } << true;
        QTest::newRow("nothing in common") << QList { a } << QList { old } << true;
        QTest::newRow("from empty") << QList<Run> {} << QList { a } << true;
        QTest::newRow("to empty") << QList { a } << QList<Run> {} << true;
    }
    void newListMovesOnlyWhatChanged()
    {
        QFETCH(QList<Run>, before);
        QFETCH(QList<Run>, after);
        QFETCH(bool, reset);
        ActivityListModel model;
        model.setRows(ActivityListModel::rowsFor(records(before), now));
        ActivityListModel fresh;
        fresh.setRows(ActivityListModel::rowsFor(records(after), now));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.setRows(ActivityListModel::rowsFor(records(after), now));
        QCOMPARE(shown(model), shown(fresh));
        QCOMPARE(resets.size(), reset ? 1 : 0);
    }
};

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    tst_ActivityListModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ActivityListModel.moc"
