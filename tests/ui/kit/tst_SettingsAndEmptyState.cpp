/*
 * Checks the behaviour of the empty state, path label, settings section and material view on shown
 * widgets. The tests read visible texts, geometry, clipboard contents, context menus and colours.
 * Empty states must show their button only when given both a title and an action, and their
 * message must wrap narrow and centred. Path labels must shorten in the middle while copying and
 * reporting the whole path, with their menu offered only over the text. Settings rows must sit
 * flush on their section's card, and a material view must repaint opaquely when its material or
 * appearance changes.
 */
#include "support/ui/UiTestMain.h"
#include "support/ui/VisibleTexts.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SettingsSection.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/VisualEffectView.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

using namespace mv;

class tst_SettingsAndEmptyState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the row with both a title and an action expects a button; either one alone must show
    // none.
    void anEmptyStateOffersItsButtonOnlyWithATitleAndAnAction_data()
    {
        QTest::addColumn<std::optional<QString>>("actionTitle");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<bool>("button");
        QTest::newRow("title and action") << std::optional<QString>("Add Backup") << true << true;
        QTest::newRow("action alone") << std::optional<QString>() << true << false;
        QTest::newRow("title alone") << std::optional<QString>("Add Backup") << false << false;
    }

    void anEmptyStateOffersItsButtonOnlyWithATitleAndAnAction()
    {
        QFETCH(std::optional<QString>, actionTitle);
        QFETCH(bool, hasAction);
        QFETCH(bool, button);
        int actions = 0;
        // An empty std::function stands for "no action", so the view gets a callable only in the
        // rows with hasAction.
        EmptyStateView view(QStringLiteral("tray"), QStringLiteral("No backup jobs yet"),
            QStringLiteral("Add a folder and choose where its copies should live."), actionTitle,
            hasAction ? std::function<void()>([&] { ++actions; }) : std::function<void()>());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStringList expected { QStringLiteral("No backup jobs yet"),
            QStringLiteral("Add a folder and choose where its copies should live.") };
        if (button)
            expected << QStringLiteral("Add Backup");
        // The button's title counts as visible text, so the expected list gains "Add Backup" only
        // when a button should exist.
        QCOMPARE(test::visibleTexts(view), expected);
        QCOMPARE(view.actionButton() != nullptr, button);
        // Without a button there is nothing left to click or inspect.
        if (!button)
            return;
        QCOMPARE(view.actionButton()->kind(), MVButtonKind::primary);
        QCOMPARE(view.actionButton()->symbol(), std::optional(QStringLiteral("plus")));
        QTest::mouseClick(view.actionButton(), Qt::LeftButton);
        // One click must call the action exactly once.
        QCOMPARE(actions, 1);
    }

    void anEmptyStatesMessageWrapsWithin280AndStaysCentred()
    {
        // This message is long enough that a 280 px limit forces it onto several lines.
        EmptyStateView view(QStringLiteral("clock"), QStringLiteral("No activity yet"),
            QStringLiteral("Runs appear here after the first backup starts. Every run is kept with its log, "
                           "its size and "
                           "what went wrong, if anything did."),
            std::nullopt, {});
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<TextLabel*> labels = view.findChildren<TextLabel*>();
        // The test takes the first label found as the title and the last as the message.
        QCOMPARE(labels.size(), 2);
        const TextLabel* message = labels.last();
        QVERIFY(message->width() <= 280);
        // A height above two line heights means the message wrapped onto more than two lines.
        QVERIFY(message->height() > 2 * message->fontMetrics().height());
        // In a 900 px view both centres must lie within 1 px of x = 450.
        QVERIFY(std::abs(message->geometry().center().x() - view.width() / 2) <= 1);
        QVERIFY(std::abs(labels.first()->geometry().center().x() - view.width() / 2) <= 1);
    }

    void aPathLabelKeepsBothEndsAndCopiesTheWholePath()
    {
        const QString path
            = QStringLiteral("/home/alex/Documents/Projects/Marrowvale/Notes/2026/December/summary.md");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* label = new PathLabel(path, kitFont(13), Palette::labelSecondary);
        // At 200 px the path cannot fit, so the label must shorten it.
        label->setFixedWidth(200);
        layout->addWidget(label);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString shown = label->elidedText();
        // The shown text keeps the root folder at the start and the file name at the end, with an
        // ellipsis between them.
        QVERIFY(shown.startsWith(QStringLiteral("/home/")));
        QVERIFY(shown.endsWith(QStringLiteral("summary.md")));
        QVERIFY(shown.contains(QStringLiteral("…")));
        // Both the tooltip and the accessible name carry the full path, not the shortened one.
        QCOMPARE(label->toolTip(), path);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), path);

        // Clearing the clipboard first means a match afterwards proves this copy happened.
        QGuiApplication::clipboard()->clear();
        label->setFocus();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), path);

        QGuiApplication::clipboard()->clear();
        // A right-click delivered straight to the label must create a child menu with a single
        // "Copy" action.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(label, &menuEvent);
        auto* menu = label->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy"));
        menu->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
        // Closing the menu ends the test without a popup left open.
        menu->close();
    }

    // A path label stretched across its row offers "Copy" only on the path itself; a right-click on the blank
    // beside it goes on to the row.
    void aPathLabelsMenuBelongsToItsText_data()
    {
        QTest::addColumn<int>("x"); // from the end of the text; negative: on the text
        QTest::addColumn<bool>("menu");
        QTest::newRow("first letter") << -1000 << true;
        QTest::newRow("last letter") << -2 << true;
        QTest::newRow("just beside") << 3 << false;
        QTest::newRow("far end of the row") << 1000 << false;
    }

    void aPathLabelsMenuBelongsToItsText()
    {
        QFETCH(int, x);
        QFETCH(bool, menu);
        QWidget row;
        auto* layout = new QVBoxLayout(&row);
        auto* label = new PathLabel(QStringLiteral("/media/backup"), kitFont(13), Palette::labelSecondary);
        layout->addWidget(label);
        row.setFixedWidth(400);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Text is measured from the label's left edge. The check that the label is over 100 px
        // wider than its text ensures the "beside" points fall on blank space.
        const int textEnd = label->fontMetrics().horizontalAdvance(label->elidedText());
        QVERIFY(label->width() > textEnd + 100);

        // Positions are clamped inside the label. If textEnd is 90, x = -1000 clamps to 1 (first
        // letter), -2 gives 88, 3 gives 93, and 1000 clamps to width - 1.
        const QPoint at(std::clamp(textEnd + x, 1, label->width() - 1), label->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
        QCoreApplication::sendEvent(label, &event);
        QCOMPARE(label->findChild<QMenu*>() != nullptr, menu);
        // The event is accepted only when a menu opens. Otherwise it stays ignored and goes on to
        // the parent row.
        QCOMPARE(event.isAccepted(), menu);
    }

    void settingsRowsStackOnTheirSectionsCard()
    {
        // The accessory's action is empty; the test only measures where it sits.
        auto* accessory = new MVButton(
            QStringLiteral("Reveal"), QStringLiteral("folder"), MVButtonKind::secondary, true, false, {});
        auto* plainRow = new SettingsRow(QStringLiteral("Open at login"), std::nullopt, new QWidget);
        auto* detailRow = new SettingsRow(QStringLiteral("History file"),
            QStringLiteral(
                "SQLite database with run records, kept for as long as the retention setting says."),
            accessory);
        SettingsSection section(QStringLiteral("General"),
            QStringLiteral("How Marrowvale starts and where it lives."), { plainRow, detailRow });
        section.setFixedWidth(360);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));

        // The visible texts run in order: section title, subtitle, then each row's title, detail
        // and accessory.
        QCOMPARE(test::visibleTexts(section),
            (QStringList { QStringLiteral("General"),
                QStringLiteral("How Marrowvale starts and where it lives."), QStringLiteral("Open at login"),
                QStringLiteral("History file"),
                QStringLiteral(
                    "SQLite database with run records, kept for as long as the retention setting says."),
                QStringLiteral("Reveal") }));
        // Rows touch each other on the card; the accessory is centred against a detail that wraps.
        QCOMPARE(detailRow->y(), plainRow->geometry().bottom() + 1);
        // The section places its rows on its card, not directly on itself.
        QCOMPARE(plainRow->parentWidget(), section.card());
        // At 360 px the detail must wrap to more than one line.
        QVERIFY(detailRow->detailLabel()->height() > detailRow->detailLabel()->fontMetrics().height());
        // The accessory's vertical centre must be within 1 px of the row's middle, even though the
        // row is tall from the wrapped detail.
        QVERIFY(std::abs(accessory->geometry().center().y() - detailRow->height() / 2) <= 1);
        // There must be at least 12 px between the detail text's right edge and the accessory.
        QVERIFY(accessory->x() - detailRow->detailLabel()->geometry().right() >= 12);
        const auto labels = section.findChildren<TextLabel*>();
        // The subtitle is found by its text, since findChildren returns all labels, including
        // those of the rows.
        const auto subtitle = std::find_if(labels.begin(), labels.end(), [](const TextLabel* label) {
            return label->text() == QStringLiteral("How Marrowvale starts and where it lives.");
        });
        QVERIFY(subtitle != labels.end());
        // QRect::bottom() is the last row of pixels, so a difference of 11 means 10 empty pixels
        // between the subtitle and the card.
        QCOMPARE(section.card()->y() - (*subtitle)->geometry().bottom(), 11);
    }

    void aVisualEffectViewIsAnOpaqueMaterialUpdatedInPlace()
    {
        QWidget window;
        forceAppearance(&window, Appearance::light);
        auto* material = new VisualEffectView(VisualEffectMaterial::popover, &window);
        const QColor popover = material->materialColor();
        // Full alpha shows the material is painted as an opaque colour.
        QCOMPARE(popover.alpha(), 255);
        material->setMaterial(VisualEffectMaterial::sidebar);
        QVERIFY(material->materialColor() != popover);
        // Changing the appearance on the parent window updates the existing view. No new view is
        // made; its colour turns dark.
        forceAppearance(&window, Appearance::dark);
        QVERIFY(material->materialColor().lightness() < 128);
        // A grabbed pixel equal to materialColor shows the view fills itself with exactly that
        // colour.
        QCOMPARE(material->grab().toImage().pixelColor(2, 2), material->materialColor());
    }
};

MV_UI_TEST_MAIN(tst_SettingsAndEmptyState)
#include "tst_SettingsAndEmptyState.moc"
