/*
 * Checks the kit's surface widgets and painting helpers by building each one directly and
 * comparing its sizes, child widgets, accessibility text and resolved colours against fixed
 * values. Where layout or pixels matter, the widget is shown and the test waits for its window to
 * be exposed before reading geometry. Data-driven slots pair a _data function, which declares
 * columns and rows, with a body that fetches them by the same names and types. Colour checks force
 * a light or dark appearance so that palette entries resolve to concrete colours.
 */
#include "support/ui/UiTestMain.h"
#include "ui/kit/AppMark.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/CountCapsule.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextField.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>

using namespace mv;

// Qt Test runs each private slot as its own test function, and a slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class tst_Surfaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTextFieldReportsEveryKeystroke()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The first argument is the placeholder and the third names the leading symbol; passing
        // std::nullopt, as on the next line, leaves symbolImage() null, which the checks below
        // rely on.
        auto* named = new TextField(QStringLiteral("Backup name"), QString(), QStringLiteral("tag"));
        auto* plain = new TextField(QStringLiteral("Search"), QStringLiteral("photos"), std::nullopt);
        layout->addWidget(named);
        layout->addWidget(plain);
        window.show();
        // Heights and the line edit's x are only settled once the layout has run, so the window
        // must be exposed before they are compared.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(named->height(), 27);
        QCOMPARE(named->placeholder(), QStringLiteral("Backup name"));
        QVERIFY(named->symbolImage());
        QVERIFY(!plain->symbolImage());
        // Without a glyph the text starts right after the 8 px padding.
        QCOMPARE(plain->lineEdit()->x(), 8);
        // With a glyph, the editor starts past the glyph's right edge instead of at the bare
        // padding.
        QVERIFY(named->lineEdit()->x() > named->symbolImage()->geometry().right());

        QSignalSpy edits(named, &TextField::textChanged);
        named->setFocus();
        QTest::keyClicks(named->lineEdit(), QStringLiteral("Docs"));
        // keyClicks sends one key per character, so the four characters give four textChanged
        // emissions, and the last one carries the whole text.
        QCOMPARE(edits.count(), 4);
        QCOMPARE(edits.last().first().toString(), QStringLiteral("Docs"));
        QCOMPARE(named->text(), QStringLiteral("Docs"));
    }

    void aSectionHeaderShowsItsCaptionCountAndAction_data()
    {
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<bool>("hasSymbol");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<std::optional<QString>>("help");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("tooltip");
        // A button appears only when both a symbol and an action are given; its tooltip is the
        // help text when there is one, otherwise the caption as it was passed in.
        QTest::newRow("count, symbol and action")
            << std::optional<qint64>(12) << true << true << std::optional<QString>() << true << "Backups";
        // A zero count is still shown, because the capsule's visibility follows has_value and not
        // the number.
        QTest::newRow("count zero, with help")
            << std::optional<qint64>(0) << true << true << std::optional<QString>("Add Backup") << true
            << "Add Backup";
        QTest::newRow("symbol without action")
            << std::optional<qint64>() << true << false << std::optional<QString>() << false << "";
        QTest::newRow("action without symbol")
            << std::optional<qint64>() << false << true << std::optional<QString>() << false << "";
    }

    void aSectionHeaderShowsItsCaptionCountAndAction()
    {
        QFETCH(std::optional<qint64>, count);
        QFETCH(bool, hasSymbol);
        QFETCH(bool, hasAction);
        QFETCH(std::optional<QString>, help);
        QFETCH(bool, button);
        QFETCH(QString, tooltip);
        // Counts calls to the action callback, so the click below can be checked to run it exactly
        // once.
        int actions = 0;
        // An empty std::function stands for no action, which is different from an action that does
        // nothing.
        SectionHeader header(QStringLiteral("Backups"), count,
            hasSymbol ? std::optional(QStringLiteral("plus")) : std::nullopt, help,
            hasAction ? std::function<void()>([&] { ++actions; }) : std::function<void()>());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));

        // The caption is shown upper-cased from the text passed in.
        QCOMPARE(header.caption(), QStringLiteral("BACKUPS"));
        QCOMPARE(header.countCapsule()->isVisible(), count.has_value());
        if (count)
            QCOMPARE(QAccessible::queryAccessibleInterface(header.countCapsule())->text(QAccessible::Name),
                QString::number(*count));
        QCOMPARE(header.actionButton() != nullptr, button);
        // Rows without a button have no tooltip or size to check, so their remaining columns go
        // unused.
        if (!button)
            return;
        QCOMPARE(header.actionButton()->toolTip(), tooltip);
        QCOMPARE(header.actionButton()->size(), QSize(24, 24));
        QTest::mouseClick(header.actionButton(), Qt::LeftButton);
        QCOMPARE(actions, 1);
    }

    void theAppMarkScalesWithItsSize_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("glyph");
        // The corner radius is a quarter of the size and the glyph 0.46 of it: a size of 20 gives
        // 5 and 9.2, and 40 gives 10 and 18.4.
        QTest::newRow("20") << 20.0 << 5.0 << 9.2;
        QTest::newRow("40") << 40.0 << 10.0 << 18.4;
    }

    void theAppMarkScalesWithItsSize()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, glyph);
        AppMark mark(size);
        QCOMPARE(mark.size(), QSize(int(size), int(size)));
        QVERIFY(qFuzzyCompare(mark.cornerRadius(), radius));
        QVERIFY(qFuzzyCompare(mark.glyphSize(), glyph));
        // The mark reports itself as invisible to accessibility.
        QVERIFY(QAccessible::queryAccessibleInterface(&mark)->state().invisible);
        // The gradient runs from the brand's top colour at the upper left to its bottom colour at the lower
        // right.
        forceAppearance(&mark, Appearance::light);
        const QImage picture = mark.grab().toImage();
        // The samples sit 30% in from opposite corners and a third of that inset from the top and
        // bottom edges; at size 20 the inset is 6, so pixels (6, 2) and (14, 17) are compared.
        const int inset = int(size * 0.3);
        const QColor upper = picture.pixelColor(inset, inset / 3);
        const QColor lower = picture.pixelColor(int(size) - inset, int(size) - 1 - inset / 3);
        // Only the direction of change is checked: green falls and blue rises from the upper
        // sample to the lower one. Exact colours are not compared.
        QVERIFY(upper.green() > lower.green());
        QVERIFY(upper.blue() < lower.blue());
    }

    void aCardFillsAndBordersByItsState_data()
    {
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<std::optional<PaletteColor>>("tint");
        QTest::addColumn<PaletteColor>("fill");
        QTest::addColumn<PaletteColor>("border");
        // Highlighting picks the raised fill and the strong hairline; a tint replaces the fill but
        // leaves the border to highlighting alone.
        QTest::newRow("plain") << false << std::optional<PaletteColor>() << Palette::card
                               << Palette::hairline;
        QTest::newRow("highlighted") << true << std::optional<PaletteColor>() << Palette::cardRaised
                                     << Palette::hairlineStrong;
        QTest::newRow("tinted") << false << std::optional(Palette::accent.opacity(0.08))
                                << Palette::accent.opacity(0.08) << Palette::hairline;
        QTest::newRow("tinted and highlighted") << true << std::optional(Palette::danger.opacity(0.08))
                                                << Palette::danger.opacity(0.08) << Palette::hairlineStrong;
    }

    void aCardFillsAndBordersByItsState()
    {
        QFETCH(bool, highlighted);
        QFETCH(std::optional<PaletteColor>, tint);
        QFETCH(PaletteColor, fill);
        QFETCH(PaletteColor, border);
        // Palette colours resolve per appearance, so each appearance gets a fresh window and both
        // are checked.
        for (const auto appearance : { Appearance::light, Appearance::dark }) {
            QWidget window;
            forceAppearance(&window, appearance);
            auto* content = new QWidget(&window);
            content->setFixedSize(120, 60);
            // The card takes the content's place under the window and becomes the content's
            // parent, as the two checks below show.
            CardSurface* card = cardSurface(content, 12, highlighted, tint);
            QCOMPARE(card->parentWidget(), &window);
            QCOMPARE(content->parentWidget(), card);
            QCOMPARE(card->fillColor(), fill.resolve(appearance));
            QCOMPARE(card->borderColor(), border.resolve(appearance));
            // After adjustSize the card adds no size of its own around the fixed 120 by 60
            // content.
            card->adjustSize();
            QCOMPARE(card->size(), QSize(120, 60));
        }
    }

    void continuousCornersReachFurtherThanCircularOnes()
    {
        const QRectF rect(0, 0, 100, 60);
        const QPainterPath continuous = continuousRoundedRect(rect, 10);
        QPainterPath circular;
        circular.addRoundedRect(rect, 10, 10);
        // 8 px along the edge from the corner a circular arc has nearly reached the edge, while a continuous
        // corner is still curving in; at the corner's middle both keep the same distance from the corner.
        QVERIFY(circular.contains(QPointF(8, 0.3)));
        QVERIFY(!continuous.contains(QPointF(8, 0.3)));
        // Along the diagonal, the continuous corner's edge lies between 2.6 and 3.2 px from the
        // corner point.
        QVERIFY(continuous.contains(QPointF(3.2, 3.2)));
        QVERIFY(!continuous.contains(QPointF(2.6, 2.6)));
        // A radius of half the height makes a capsule; a larger one is clamped to it.
        QCOMPARE(continuousRoundedRect(rect, 500).boundingRect(), rect);
        // A zero radius leaves a sharp corner, so a point a tenth of a pixel in is already inside.
        QVERIFY(continuousRoundedRect(rect, 0).contains(QPointF(0.1, 0.1)));
    }

    void aRepaintOfPartOfACardLooksAsTheWholeCard_data()
    {
        QTest::addColumn<QRegion>("exposed");
        // The regions range from well inside the card, through a corner and a side where the
        // outline is drawn, to the whole card; the side row's region runs past the card's right
        // edge at 180.
        QTest::newRow("a pulse in its middle") << QRegion(40, 20, 23, 23);
        QTest::newRow("two figures") << QRegion(30, 8, 90, 12).united(QRect(14, 60, 150, 14));
        QTest::newRow("in a corner square, inside the curve") << QRegion(6, 6, 20, 10);
        QTest::newRow("over the rounded corner") << QRegion(0, 0, 12, 12);
        QTest::newRow("over a side") << QRegion(170, 30, 20, 10);
        QTest::newRow("all of it") << QRegion(0, 0, 180, 80);
    }

    // A card repaints under every pulse and figure inside it; where that lies well inside, only a plain fill
    // is painted, with the pixels the whole outline gives there.
    void aRepaintOfPartOfACardLooksAsTheWholeCard()
    {
        QFETCH(QRegion, exposed);
        const QRectF card(0, 0, 180, 80);
        const QColor window(236, 237, 240);
        // Both the fill and the edge are semi-transparent, so painting any pixel twice, or missing
        // one, changes its blend over the window colour and shows up in the comparison.
        const QColor fill(255, 255, 255, 200);
        const QColor edge(0, 0, 0, 30);
        QImage before(card.size().toSize(), QImage::Format_RGB32);
        // Red outside the exposed region must survive both repaints, so any painting outside the
        // clip would show up as a difference.
        before.fill(Qt::red);
        // The parts of a widget's repaint: what lies under it, then the card, both in the exposed region.
        const auto repaint = [&](const std::function<void(QPainter&)>& paintCard) {
            QImage picture = before;
            QPainter painter(&picture);
            painter.setClipRegion(exposed);
            painter.fillRect(card, window);
            paintCard(painter);
            painter.end();
            return picture;
        };
        const QImage outlined
            = repaint([&](QPainter& painter) { paintSurface(painter, card, 10, fill, edge); });
        const QImage partly
            = repaint([&](QPainter& painter) { paintSurface(painter, card, 10, fill, edge, exposed); });
        QCOMPARE(partly, outlined);
    }
};

MV_UI_TEST_MAIN(tst_Surfaces)
#include "tst_Surfaces.moc"
