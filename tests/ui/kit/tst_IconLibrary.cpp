#include "support/ui/UiTestMain.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/IconLibrary.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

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

// A picture of `size` device pixels at `scale`, with `paint` done through a painter turned by `turn` degrees
// about the picture's centre.
QImage picture(QSize size, qreal scale, qreal turn, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPointF centre = QRectF(QPointF(), QSizeF(size) / scale).center();
    painter.translate(centre);
    painter.rotate(turn);
    painter.translate(-centre);
    paint(painter);
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return largest;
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

    void aRepaintLooksLikeTheOutline_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("turn");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("whole pixels") << QRectF(8, 8, 24, 24) << 1.0 << 0.0 << QColor(Qt::black);
        QTest::newRow("a sidebar symbol between pixels")
            << QRectF(18.4, 6.4, 19.2, 19.2) << 1.0 << 0.0 << QColor(10, 132, 255);
        QTest::newRow("twice the pixels") << QRectF(8.5, 8.25, 16, 16) << 2.0 << 0.0 << QColor(Qt::white);
        QTest::newRow("a fractional scale") << QRectF(7.3, 9.6, 19.2, 19.2) << 1.25 << 0.0 << QColor(Qt::red);
        QTest::newRow("a translucent colour") << QRectF(8, 8, 30, 30) << 1.0 << 0.0 << QColor(0, 0, 0, 110);
        QTest::newRow("a turned painter") << QRectF(8, 8, 24, 24) << 1.0 << 30.0 << QColor(Qt::black);
    }

    // Whether the symbol is copied from a picture made earlier or drawn afresh, what lands on the screen is
    // its outline at the box's place, size, scale and colour, even after the same symbol was painted at other
    // places, sizes and colours.
    void aRepaintLooksLikeTheOutline()
    {
        QFETCH(QRectF, box);
        QFETCH(qreal, scale);
        QFETCH(qreal, turn);
        QFETCH(QColor, colour);
        const QString name = QStringLiteral("clock.arrow.circlepath");
        const QSize size(qCeil((box.right() + 8) * scale), qCeil((box.bottom() + 8) * scale));
        const QImage expected = picture(size, scale, turn, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(box.topLeft());
            painter.scale(box.width() / 24, box.height() / 24);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(IconLibrary::outline(name));
        });
        for (const QColor& before : { QColor(Qt::green), colour })
            picture(size, scale, 0, [&](QPainter& painter) {
                IconLibrary::paint(painter, box.translated(0.5, 0), name, before);
                IconLibrary::paint(painter, box, name, before);
            });
        for (int time = 0; time < 2; ++time) {
            const QImage painted = picture(size, scale, turn,
                [&](QPainter& painter) { IconLibrary::paint(painter, box, name, colour); });
            const int difference = largestDifference(painted, expected);
            // A quarter of a pixel from where the outline lies changes an edge's coverage by that much.
            QVERIFY2(difference <= 80, qPrintable(QStringLiteral("differs by %1").arg(difference)));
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
