#include "support/ui/UiTestMain.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/IconLibrary.h"

#include <QPainter>

#include <cmath>

using namespace mv;

namespace {

struct Ink {
    int pixels = 0;
    QRect bounds;
};

// Paints `name` into a box inside a larger transparent picture and measures where the ink went.
Ink paintAndMeasure(
    const QString& name, const QColor& colour, const QRect& box, SymbolWeight weight = SymbolWeight::regular)
{
    QImage picture(QSize(box.right() + 9, box.bottom() + 9), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        IconLibrary::paint(painter, box, name, colour, weight);
    }
    Ink ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                ++ink.pixels;
                ink.bounds = ink.bounds.united(QRect(x, y, 1, 1));
            }
    return ink;
}

// The separate marks met along the row of pixels through `y` (and the row below when `y` falls between
// two): a mark starts where the ink reaches half strength and ends only where it falls to a quarter, so two
// dots joined by a faint bridge count as one.
int marksAlongRow(const QImage& picture, qreal y)
{
    const int top = int(std::floor(y - 0.5));
    int marks = 0;
    bool inMark = false;
    for (int x = 0; x < picture.width(); ++x) {
        int ink = 0;
        for (int row = top; row <= top + 1; ++row)
            ink = std::max(ink, qAlpha(picture.pixel(x, row)));
        if (!inMark && ink >= 128) {
            inMark = true;
            ++marks;
        } else if (inMark && ink <= 64) {
            inMark = false;
        }
    }
    return marks;
}

} // namespace

class tst_IconLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everySymbolPaintsInsideItsBoxInBothInks_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : IconLibrary::names())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everySymbolPaintsInsideItsBoxInBothInks()
    {
        QFETCH(QString, name);
        QVERIFY(IconLibrary::contains(name));
        for (const QColor& colour : { QColor(Qt::black), QColor(Qt::white) }) {
            for (const QRect& box : { QRect(8, 8, 24, 24), QRect(8, 8, 72, 72) }) {
                const Ink ink = paintAndMeasure(name, colour, box);
                QVERIFY2(ink.pixels > box.width(), qPrintable(QStringLiteral("%1 pixels").arg(ink.pixels)));
                QVERIFY2(box.contains(ink.bounds),
                    qPrintable(QStringLiteral("ink spills to %1,%2 %3x%4")
                                   .arg(ink.bounds.x())
                                   .arg(ink.bounds.y())
                                   .arg(ink.bounds.width())
                                   .arg(ink.bounds.height())));
            }
        }
    }

    void theListHoldsTheNamesTheStatusesAndSectionsUse()
    {
        // A sample from every family the views draw: statuses, preflight failures, sections and settings
        // tabs.
        for (const char* name :
            { "externaldrive.badge.xmark", "checkmark.circle.fill", "arrow.triangle.2.circlepath",
                "clock.badge.exclamationmark", "person.crop.circle.badge.questionmark", "network.slash",
                "folder.badge.gearshape", "externaldrive.connected.to.line.below", "wrench.and.screwdriver",
                "bell", "tray", "server.rack" })
            QVERIFY2(IconLibrary::contains(QString::fromLatin1(name)), name);
        QVERIFY(std::is_sorted(IconLibrary::names().begin(), IconLibrary::names().end()));
    }

    void anUnknownNameShowsAVisiblePlaceholder()
    {
        QVERIFY(!IconLibrary::contains(QStringLiteral("no.such.symbol")));
        QVERIFY(
            paintAndMeasure(QStringLiteral("no.such.symbol"), Qt::black, QRect(8, 8, 24, 24)).pixels > 24);
    }

    void weightsMakeLinesHeavier()
    {
        const auto area = [](SymbolWeight weight) {
            return paintAndMeasure(QStringLiteral("circle"), Qt::black, QRect(8, 8, 72, 72), weight).pixels;
        };
        QVERIFY(area(SymbolWeight::light) < area(SymbolWeight::regular));
        QVERIFY(area(SymbolWeight::regular) < area(SymbolWeight::semibold));
    }

    // The "More" and "Actions" glyphs keep their three dots apart, inside the ring where there is one, in the
    // buttons that show them and at the usual glyph sizes: run together they read as a minus sign.
    void dotsStayApart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("buttonSide");
        QTest::addColumn<qreal>("glyphSide");
        QTest::addColumn<int>("marks");
        for (const auto& [name, marks] :
            { std::pair { "ellipsis", 3 }, std::pair { "ellipsis.circle", 5 } }) {
            for (const qreal button : { 24.0, 26.0, 32.0 })
                QTest::addRow("%s in a %g px button", name, button)
                    << QString::fromLatin1(name) << button << 0.0 << marks;
            for (const qreal glyph : { 16.0, 24.0, 32.0 })
                QTest::addRow("%s at %g px", name, glyph)
                    << QString::fromLatin1(name) << 0.0 << glyph << marks;
        }
    }

    void dotsStayApart()
    {
        QFETCH(QString, name);
        QFETCH(qreal, buttonSide);
        QFETCH(qreal, glyphSide);
        QFETCH(int, marks);
        // In a button the glyph sits where the button puts it, half pixels and all.
        const IconButton button(name, QStringLiteral("More"), false, std::nullopt, buttonSide, {});
        const QRectF box = buttonSide > 0 ? button.glyphRect() : QRectF(4, 4, glyphSide, glyphSide);
        QImage picture(
            QSize(int(box.right()) + 5, int(box.bottom()) + 5), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            IconLibrary::paint(painter, box, name, Qt::black, SymbolWeight::medium);
        }
        QCOMPARE(marksAlongRow(picture, box.center().y()), marks);
    }
};

MV_UI_TEST_MAIN(tst_IconLibrary)
#include "tst_IconLibrary.moc"
