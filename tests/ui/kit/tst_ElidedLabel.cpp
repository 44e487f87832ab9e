#include "support/ui/UiTestMain.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"

#include <QFontDatabase>
#include <QHBoxLayout>

#include <cmath>

using namespace mv;

namespace {

// Counts the layout requests that reach a widget.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

// A name too long for any screen, distinct at both ends so each kind of elision shows its own side.
QString longName(qsizetype middle)
{
    return QStringLiteral("Start-") + QString(middle, QLatin1Char('m')) + QStringLiteral("-End");
}

} // namespace

class tst_ElidedLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longTextIsShownAsTheWholeTextWouldBe_data()
    {
        QTest::addColumn<Qt::TextElideMode>("mode");
        QTest::newRow("end") << Qt::ElideRight;
        QTest::newRow("start") << Qt::ElideLeft;
        QTest::newRow("middle") << Qt::ElideMiddle;
    }

    // A name of millions of characters once held the main thread in sizeHint for minutes: the label measures
    // only what it can show, so its size stops growing with the text, and what it shows is unchanged.
    void longTextIsShownAsTheWholeTextWouldBe()
    {
        QFETCH(Qt::TextElideMode, mode);
        const QString huge = longName(200'000);
        ElidedLabel label(huge, kitFont(13), Palette::label, mode);
        ElidedLabel longer(longName(400'000), kitFont(13), Palette::label, mode);
        QCOMPARE(label.sizeHint(), longer.sizeHint());
        QCOMPARE(label.text(), huge);
        QCOMPARE(label.accessibleName(), huge);

        for (const int width : { 120, 900 }) {
            label.resize(width, label.sizeHint().height());
            QCOMPARE(label.elidedText(), label.fontMetrics().elidedText(huge, mode, width));
        }
    }

    void aNewTextLaysOutOnlyWhenTheLayoutWouldSeeIt_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QSizePolicy::Policy>("policy");
        QTest::addColumn<int>("layouts");
        QTest::newRow("the same text") << "12 files"
                                       << "12 files" << QSizePolicy::Preferred << 0;
        QTest::newRow("as wide") << "12 files"
                                 << "13 files" << QSizePolicy::Preferred << 0;
        QTest::newRow("wider") << "9 files"
                               << "10 files" << QSizePolicy::Preferred << 1;
        QTest::newRow("narrower") << "10 files"
                                  << "9 files" << QSizePolicy::Preferred << 1;
        QTest::newRow("wider, its width given") << "9 files"
                                                << "10 files" << QSizePolicy::Ignored << 0;
    }

    // A running backup's figures change ten times a second; each layout of the row reaches the whole window.
    // A label asks for one only when what the layout reads of it changed.
    void aNewTextLaysOutOnlyWhenTheLayoutWouldSeeIt()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QSizePolicy::Policy, policy);
        QFETCH(int, layouts);
        QWidget row;
        auto* label = new ElidedLabel(
            before, QFontDatabase::systemFont(QFontDatabase::FixedFont), Palette::label, Qt::ElideRight);
        label->setSizePolicy(policy, QSizePolicy::Fixed);
        (new QHBoxLayout(&row))->addWidget(label);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCoreApplication::sendPostedEvents(&row, QEvent::LayoutRequest);

        LayoutRequests requests;
        row.installEventFilter(&requests);
        label->setText(after);
        QCoreApplication::sendPostedEvents(&row, QEvent::LayoutRequest);
        QCOMPARE(requests.count, layouts);
        QCOMPARE(label->text(), after);
        QCOMPARE(
            label->sizeHint().width(), int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(after))));
    }
};

MV_UI_TEST_MAIN(tst_ElidedLabel)
#include "tst_ElidedLabel.moc"
