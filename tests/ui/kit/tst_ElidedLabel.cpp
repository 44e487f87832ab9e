#include "support/ui/UiTestMain.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>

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

    void paintsWhatDrawTextPaints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("scale");
        const QString cut = QStringLiteral("Backing up Photos · 45% — ünïcode");
        const QString whole = QStringLiteral("Backing up 45%");
        QTest::newRow("cut, 13 px in its own height") << cut << 13 << 0 << 1.0;
        QTest::newRow("cut, 12 px in a taller box") << cut << 12 << 23 << 1.0;
        QTest::newRow("cut, 15 px, an odd margin") << cut << 15 << 24 << 1.0;
        QTest::newRow("cut, at twice the scale") << cut << 13 << 19 << 2.0;
        QTest::newRow("whole, 13 px") << whole << 13 << 0 << 1.0;
        QTest::newRow("whole, at twice the scale") << whole << 15 << 21 << 2.0;
    }

    // The label shapes its text once and draws it on every paint: the same pixels as drawing the text in
    // its box, centred in its height, at any size and scale.
    void paintsWhatDrawTextPaints()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(int, height);
        QFETCH(qreal, scale);
        QFont font = kitFont(13);
        font.setPixelSize(pixels);
        ElidedLabel label(text, font, Palette::label);
        label.resize(170, height > 0 ? height : label.sizeHint().height());

        QImage shown(label.size() * scale, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(scale);
        shown.fill(Qt::white);
        QImage drawn = shown;
        label.render(&shown, {}, {}, QWidget::DrawChildren);
        QPainter painter(&drawn);
        painter.setFont(label.font());
        painter.setPen(Palette::label.resolve(&label));
        painter.drawText(label.rect(), Qt::AlignLeft | Qt::AlignVCenter, label.elidedText());
        painter.end();
        QCOMPARE(label.elidedText(), label.fontMetrics().elidedText(text, Qt::ElideRight, label.width()));
        QCOMPARE(shown, drawn);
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
