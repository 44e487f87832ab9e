/*
 * Checks that a word-wrapped TextLabel's remembered heightForWidth answers stay correct after its
 * text, font, margins or wrapping change. Each row applies one change both to a label that has
 * already answered and to a label built fresh with the same change, and the two must report equal
 * heights.
 */
#include "support/ui/UiTestMain.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <functional>

using namespace mv;

namespace {

const QString paragraph
    = QStringLiteral("Copies of the folders you choose, kept where you choose, on a schedule.");

} // namespace

class tst_TextLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rememberedHeightsFollowTheLabel_data()
    {
        using Change = std::function<void(TextLabel&)>;
        // Each row carries its change as a callable, so one body can apply it to both labels.
        QTest::addColumn<Change>("change");
        QTest::newRow("a longer text")
            << Change([](TextLabel& l) { l.setText(paragraph + u' ' + paragraph); });
        QTest::newRow("a shorter text") << Change([](TextLabel& l) { l.setText(QStringLiteral("Short")); });
        QTest::newRow("a larger font") << Change([](TextLabel& l) { l.setFont(kitFont(20)); });
        QTest::newRow("margins") << Change([](TextLabel& l) { l.setContentsMargins(0, 10, 0, 10); });
        QTest::newRow("no wrapping") << Change([](TextLabel& l) { l.setWordWrap(false); });
    }

    // A wrapped label answers each width from memory once asked: whatever changed what it needs is measured
    // afresh, as a label made that way would be.
    void rememberedHeightsFollowTheLabel()
    {
        QFETCH(std::function<void(TextLabel&)>, change);
        TextLabel label(paragraph, kitFont(13), Palette::label);
        label.setWordWrap(true);
        // Asking twice at the same width first fills the memory and then reads from it; the two
        // answers must agree.
        const int before = label.heightForWidth(120);
        QCOMPARE(label.heightForWidth(120), before);

        // The change comes after the label has answered, so a stale remembered height would differ
        // from the fresh label's.
        change(label);
        TextLabel fresh(paragraph, kitFont(13), Palette::label);
        fresh.setWordWrap(true);
        change(fresh);
        // Width 120 was asked before the change and 400 was not, so both a remembered width and a
        // new one are compared.
        for (const int width : { 120, 400 })
            QCOMPARE(label.heightForWidth(width), fresh.heightForWidth(width));
    }
};

MV_UI_TEST_MAIN(tst_TextLabel)
#include "tst_TextLabel.moc"
