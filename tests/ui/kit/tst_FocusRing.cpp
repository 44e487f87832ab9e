#include "support/ui/ContrastRatio.h"
#include "support/ui/FocusProbe.h"
#include "support/ui/Screenshots.h"
#include "support/ui/SegmentContrast.h"
#include "support/ui/UiTestMain.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SegmentButton.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/kit/TypeScale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace mv;

Q_DECLARE_METATYPE(mv::Appearance)
Q_DECLARE_METATYPE(mv::ToggleSwitch::Kind)

namespace {

using Maker = std::function<QWidget*(QWidget* parent)>;

// A shown, active window in one appearance: a field that holds the focus first, then the control on a card,
// as the views place their controls.
struct Host {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    CardSurface* card = new CardSurface(10, false, std::nullopt, &window);
    QWidget* control = nullptr;

    Host(const Maker& make, Appearance appearance)
    {
        forceAppearance(&window, appearance);
        window.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(before);
        row->addWidget(card);
        auto* inside = new QHBoxLayout(card);
        inside->setContentsMargins(12, 12, 12, 12);
        control = make(card);
        inside->addWidget(control);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the test window did not come up");
        before->setFocus(Qt::OtherFocusReason);
    }

    // The control as it shows on its card.
    QImage picture()
    {
        return window.grab(QRect(control->mapTo(&window, QPoint(0, 0)), control->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// How much of the picture's edge has the two-pixel ring in `colour` (either of its two outermost pixels near
// it, as antialiasing leaves one of them pale where the ring rounds), along the middle of each side: the
// corners are left out.
double shareOfEdgeNear(const QImage& image, const QColor& colour)
{
    const auto near = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
            + std::abs(pixel.blue() - colour.blue())
            <= 60;
    };
    int ringed = 0;
    int all = 0;
    const auto count = [&](QPoint outer, QPoint inward) {
        ringed += near(outer.x(), outer.y()) || near(outer.x() + inward.x(), outer.y() + inward.y()) ? 1 : 0;
        ++all;
    };
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
        count({ x, 0 }, { 0, 1 });
        count({ x, bottom }, { 0, -1 });
    }
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
        count({ 0, y }, { 1, 0 });
        count({ right, y }, { -1, 0 });
    }
    return all ? double(ringed) / all : 0;
}

// The narrowest of the four bands the ring draws, measured inward from the middle of each side: the most
// pixels in a row there that stand 2:1 apart from the same place without the focus.
int narrowestRingBand(const QImage& focused, const QImage& unfocused)
{
    const auto band = [&](QPoint from, QPoint inward) {
        int longest = 0;
        int run = 0;
        for (int step = 0; step < 6; ++step) {
            const QPoint at = from + inward * step;
            if (!focused.rect().contains(at))
                break;
            run = test::contrastRatio(focused.pixelColor(at), unfocused.pixelColor(at)) >= 2 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    const int right = focused.width() - 1;
    const int bottom = focused.height() - 1;
    return std::min(
        { band({ 0, focused.height() / 2 }, { 1, 0 }), band({ right, focused.height() / 2 }, { -1, 0 }),
            band({ focused.width() / 2, 0 }, { 0, 1 }), band({ focused.width() / 2, bottom }, { 0, -1 }) });
}

QMap<QString, Maker> controls()
{
    return {
        { QStringLiteral("primary button"),
            [](QWidget* parent) {
                return new MVButton(QStringLiteral("Run Now"), QStringLiteral("play.fill"),
                    MVButtonKind::primary, true, false, {}, parent);
            } },
        { QStringLiteral("secondary button"),
            [](QWidget* parent) {
                return new MVButton(
                    QStringLiteral("Edit"), std::nullopt, MVButtonKind::secondary, true, false, {}, parent);
            } },
        { QStringLiteral("icon button"),
            [](QWidget* parent) {
                return new IconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), false,
                    std::nullopt, 24, {}, parent);
            } },
        { QStringLiteral("plain button"),
            [](QWidget* parent) {
                auto* button = new PlainButton({}, parent);
                button->setContent(new TextLabel(QStringLiteral("Home NAS"), kitFont(13), Palette::label));
                button->setMinimumSize(120, 28);
                return button;
            } },
        { QStringLiteral("switch, plain, off"),
            [](QWidget* parent) {
                return new ToggleSwitch(ToggleSwitch::Kind::plain, false, QStringLiteral("Compress"), parent);
            } },
        { QStringLiteral("switch, outlined, on"),
            [](QWidget* parent) {
                return new ToggleSwitch(ToggleSwitch::Kind::outlined, true, QStringLiteral("Notify"), parent);
            } },
        { QStringLiteral("segment, chosen"),
            [](QWidget* parent) {
                auto* segment = new SegmentButton(QStringLiteral("Dark"), parent);
                segment->setChecked(true);
                return segment;
            } },
        { QStringLiteral("segment, not chosen"),
            [](QWidget* parent) { return new SegmentButton(QStringLiteral("Light"), parent); } },
        // Named by the row it stands in, as "Follow job schedule".
        { QStringLiteral("check box without a title, ticked"),
            [](QWidget* parent) {
                auto* box = new QCheckBox(parent);
                box->setChecked(true);
                return box;
            } },
        { QStringLiteral("check box without a title, not ticked"),
            [](QWidget* parent) { return new QCheckBox(parent); } },
    };
}

} // namespace

class tst_FocusRing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ringShowsOnlyForKeyboardFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Appearance>("appearance");
        for (const QString& name : controls().keys()) {
            QTest::newRow(qPrintable(name + QStringLiteral(", light"))) << name << Appearance::light;
            QTest::newRow(qPrintable(name + QStringLiteral(", dark"))) << name << Appearance::dark;
        }
    }

    // Tab puts an accent ring round the control's edge, Shift+Tab takes it away again, and a click's focus
    // shows none. The ring changes a band about two pixels wide all round, on an accent face (a chosen
    // segment, a ticked box) as well as on any other: one a person sees at a glance.
    void ringShowsOnlyForKeyboardFocus()
    {
        QFETCH(QString, control);
        QFETCH(Appearance, appearance);
        Host host(controls().value(control), appearance);
        const QImage unfocused = host.picture();

        QTest::keyClick(host.before, Qt::Key_Tab);
        QVERIFY(host.control->hasFocus());
        const QImage focused = host.picture();
        const QColor accent = Palette::accent.resolve(host.control);
        QVERIFY2(shareOfEdgeNear(focused, accent) > 0.9,
            qPrintable(QStringLiteral("accent on %1 of the edge").arg(shareOfEdgeNear(focused, accent))));
        const int ring = test::ringPixels(focused, unfocused);
        QVERIFY2(ring >= test::ringThreshold(host.control->size()),
            qPrintable(QStringLiteral("the ring changed %1 pixels").arg(ring)));
        const int outline = 2 * (host.control->width() + host.control->height());
        QVERIFY2(ring >= outline * 3 / 2,
            qPrintable(
                QStringLiteral("the ring changed %1 pixels round an outline of %2").arg(ring).arg(outline)));
        // On a face in the accent colour the ring's own line does not show: the line inside it must.
        const QStringList accentFaces { "primary button", "segment, chosen",
            "check box without a title, ticked" };
        if (accentFaces.contains(control)) {
            const int band = narrowestRingBand(focused, unfocused);
            QVERIFY2(band >= 2,
                qPrintable(QStringLiteral("the ring stands out in a band of %1 pixels").arg(band)));
        }
        focused.save(
            QDir(test::screenshotFolder())
                .filePath(QStringLiteral("focus-%1-%2.png")
                              .arg(QString(control).replace(
                                       QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")),
                                  appearance == Appearance::light ? QStringLiteral("light")
                                                                  : QStringLiteral("dark"))));

        QTest::keyClick(host.control, Qt::Key_Backtab);
        QVERIFY(host.before->hasFocus());
        QCOMPARE(host.picture(), unfocused);

        host.control->setFocus(Qt::MouseFocusReason);
        QVERIFY(host.control->hasFocus());
        QCOMPARE(host.picture(), unfocused);
    }

    // The edge of a switch that is off stands out 3:1 from the card it sits on, so the control can be seen
    // before it is used.
    void offSwitchEdgeStandsOutFromTheCard_data()
    {
        QTest::addColumn<ToggleSwitch::Kind>("kind");
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("plain, light") << ToggleSwitch::Kind::plain << Appearance::light;
        QTest::newRow("plain, dark") << ToggleSwitch::Kind::plain << Appearance::dark;
        QTest::newRow("outlined, light") << ToggleSwitch::Kind::outlined << Appearance::light;
        QTest::newRow("outlined, dark") << ToggleSwitch::Kind::outlined << Appearance::dark;
    }

    void offSwitchEdgeStandsOutFromTheCard()
    {
        QFETCH(ToggleSwitch::Kind, kind);
        QFETCH(Appearance, appearance);
        Host host(
            [kind](QWidget* parent) {
                return new ToggleSwitch(kind, false, QStringLiteral("Compress"), parent);
            },
            appearance);
        const auto* toggle = static_cast<ToggleSwitch*>(host.control);
        const QImage image = host.picture();
        const QRectF track = toggle->track();
        const int middle = int(track.center().x());
        const QColor card = image.pixelColor(middle, 0);
        const double edge = test::contrastRatio(image.pixelColor(middle, int(track.top())), card);
        QVERIFY2(edge >= 3.0, qPrintable(QStringLiteral("edge contrast %1:1").arg(edge, 0, 'f', 2)));
    }

    // In either appearance the chosen segment stands apart from the others by its fill and its title.
    void chosenSegmentStandsApart_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void chosenSegmentStandsApart()
    {
        QFETCH(Appearance, appearance);
        QList<SegmentButton*> segments;
        Host host(
            [&segments](QWidget* parent) {
                auto* control = new QWidget(parent);
                auto* row = new QHBoxLayout(control);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(0);
                auto* group = new QButtonGroup(control);
                for (const char* title : { "System", "Light", "Dark" }) {
                    auto* segment = new SegmentButton(QString::fromLatin1(title), control);
                    group->addButton(segment);
                    row->addWidget(segment);
                    segments.append(segment);
                }
                segments.last()->setChecked(true);
                return control;
            },
            appearance);
        const QString verdict = test::chosenSegmentVerdict(segments);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }
};

MV_UI_TEST_MAIN(tst_FocusRing)
#include "tst_FocusRing.moc"
