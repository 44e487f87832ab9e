#include "support/ui/UiTestMain.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TypeScale.h"

#include <QFontMetrics>
#include <QLineEdit>

using namespace mv;

class tst_TypeScale : public QObject {
    Q_OBJECT

    QFont m_defaultFont;

private Q_SLOTS:
    void initTestCase() { m_defaultFont = QApplication::font(); }
    void cleanup() { QApplication::setFont(m_defaultFont); }

    // The desktop's font size reaches the kit: its sizes are the designed ones at Qt's default 9 pt and
    // grow in proportion above it, and the controls that hold text grow with them, so nothing is cut.
    void followsTheApplicationFont_data()
    {
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("bodySize");
        QTest::newRow("default 9 pt") << 9.0 << 13;
        QTest::newRow("large 16 pt") << 16.0 << 23;
    }
    void followsTheApplicationFont()
    {
        QFETCH(qreal, points);
        QFETCH(int, bodySize);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
        QCOMPARE(kitFont(13).pixelSize(), bodySize);

        TextField field(QStringLiteral("Backup name"), QStringLiteral("Documents"), QStringLiteral("tag"));
        TextField* search = TextField::search(QStringLiteral("Search"), 240, true, nullptr);
        MVButton button(QStringLiteral("Run All"), QStringLiteral("play.fill"), MVButtonKind::primary, true,
            false, [] {});
        for (TextField* shown : { &field, search }) {
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QVERIFY2(shown->height() >= shown->lineEdit()->sizeHint().height(),
                qPrintable(QStringLiteral("%1 < %2")
                               .arg(shown->height())
                               .arg(shown->lineEdit()->sizeHint().height())));
        }
        delete search;
        const int titleHeight = QFontMetrics(kitFont(15, QFont::DemiBold)).height();
        QVERIFY2(button.sizeHint().height() >= titleHeight + 6,
            qPrintable(QStringLiteral("%1 < %2").arg(button.sizeHint().height()).arg(titleHeight + 6)));
        // At the default font the controls keep their designed heights.
        if (points == 9.0) {
            QCOMPARE(field.height(), 27);
            QCOMPARE(button.sizeHint().height(), 27);
        }
    }
};

MV_UI_TEST_MAIN(tst_TypeScale)
#include "tst_TypeScale.moc"
