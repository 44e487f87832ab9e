/*
 * Tests the dashboard's navigation logic without widgets. Covered are the sidebar's section table
 * and its name, title and symbol lookups, and DashboardModel's starting state, setters and request
 * signals. DashboardFrame is tested on reading and writing the "{{x, y}, {w, h}}" frame text and
 * on choosing a restored or saved window frame against screen rectangles. Data-driven slots pair
 * an input with the expected rectangle, or with none.
 */
#include "ui/models/dashboard/DashboardFrame.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/dashboard/DashboardSection.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace mv;

// These declarations let the optional rectangle and optional text types be used as QTest data
// columns and compared with QCOMPARE.
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_DashboardNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names are exact and case-sensitive; titles and symbols follow the sidebar's table.
    void sectionNamesAndTitles()
    {
        using enum DashboardSection;
        // Every section, as the sidebar lists them from top to bottom.
        QList<DashboardSection> all;
        // The sections are gathered group by group, so the titles and names lists below must
        // follow the sidebar's top-to-bottom order.
        for (const SidebarGroup& group : sidebarGroups())
            all << group.sections;
        QCOMPARE(all.size(), 7);
        QCOMPARE(all.first(), overview);
        QCOMPARE(all.last(), settings);
        const QStringList titles { "Overview", "Backup Jobs", "Destinations", "Activity", "Restore",
            "Support", "Settings" };
        const QStringList names { "overview", "jobs", "destinations", "activity", "restore", "support",
            "settings" };
        for (qsizetype i = 0; i < all.size(); ++i) {
            QCOMPARE(sectionTitle(all[i]), titles[i]);
            QCOMPARE(sectionName(all[i]), names[i]);
            // Each name maps back to its section. Lookup is exact: "Overview" with a capital and "
            // jobs" with a leading blank both give no section.
            QCOMPARE(dashboardSection(names[i]), all[i]);
        }
        QCOMPARE(sectionSymbol(destinations), "externaldrive.connected.to.line.below");
        QCOMPARE(dashboardSection("Overview"), std::nullopt);
        QCOMPARE(dashboardSection(" jobs"), std::nullopt);

        const QList<SidebarGroup> groups = sidebarGroups();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].header, "Backups");
        QCOMPARE(groups[0].sections, (QList { overview, jobs, destinations }));
        QCOMPARE(groups[1].header, "Tools");
        QCOMPARE(groups[1].sections, (QList { activity, restore, support }));
        // The last group, holding only settings, has no header.
        QCOMPARE(groups[2].header, std::nullopt);
        QCOMPARE(groups[2].sections, (QList { settings }));
    }

    // A fresh model shows the overview with nothing pending. Every request is announced even when its field
    // already holds it or its section is already shown; a section written again is no change.
    void requestsAreAnnouncedEveryTime()
    {
        DashboardModel model;
        QCOMPARE(model.section(), DashboardSection::overview);
        QVERIFY(!model.selectedJobID() && !model.presentNewJob() && !model.activityJobID());
        QVERIFY(model.activityQuery().isEmpty());

        QSignalSpy sections(&model, &DashboardModel::sectionChanged);
        QSignalSpy newJobs(&model, &DashboardModel::newJobRequested);
        QSignalSpy jobs(&model, &DashboardModel::jobRequested);
        QSignalSpy activities(&model, &DashboardModel::activityRequested);
        // Setting the section already shown emits no sectionChanged.
        model.setSection(DashboardSection::overview);
        QCOMPARE(sections.count(), 0);

        // Two identical requests emit two newJobRequested signals, yet the section moves to jobs
        // only once, so sectionChanged counts 1.
        model.requestNewJob();
        model.requestNewJob();
        QCOMPARE(newJobs.count(), 2);
        QVERIFY(model.presentNewJob());
        QCOMPARE(model.section(), DashboardSection::jobs);
        QCOMPARE(sections.count(), 1);

        const QUuid job = QUuid::createUuid();
        model.requestJob(job);
        model.requestJob(job);
        QCOMPARE(jobs.count(), 2);
        QCOMPARE(jobs.last().first().toUuid(), job);
        QCOMPARE(model.selectedJobID(), job);

        // A request with no job is still announced. The activity job stays empty and the section
        // becomes activity.
        model.requestActivity(std::nullopt);
        QCOMPARE(activities.count(), 1);
        QCOMPARE(model.activityJobID(), std::nullopt);
        QCOMPARE(model.section(), DashboardSection::activity);
    }

    void frameText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QRect>>("expected");
        QTest::newRow("written form")
            << "{{100, 80}, {1360, 900}}" << std::optional(QRect(100, 80, 1360, 900));
        // Fractions are rounded: -10.4 becomes -10 and 900.6 becomes 901.
        QTest::newRow("no spaces, fractions")
            << "{{-10.4,5},{900.6,600}}" << std::optional(QRect(-10, 5, 901, 600));
        QTest::newRow("empty") << "" << std::optional<QRect>();
        QTest::newRow("garbage") << "left top wide tall" << std::optional<QRect>();
        QTest::newRow("three numbers") << "{{1, 2}, {3}}" << std::optional<QRect>();
        QTest::newRow("nan") << "{{nan, 0}, {1040, 700}}" << std::optional<QRect>();
        QTest::newRow("infinite") << "{{0, 0}, {inf, 700}}" << std::optional<QRect>();
        // 1e300 is finite but far beyond any pixel size, so the text is rejected.
        QTest::newRow("huge") << "{{1e300, 0}, {1040, 700}}" << std::optional<QRect>();
        QTest::newRow("trailing text") << "{{0, 0}, {1040, 700}} x" << std::optional<QRect>();
    }

    // Only four finite numbers of pixel size in the nested-braces shape are read.
    void frameText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QRect>, expected);
        QCOMPARE(DashboardFrame::parse(text), expected);
        // Any accepted frame, written back with format, parses to the same rectangle.
        if (expected)
            QCOMPARE(DashboardFrame::parse(DashboardFrame::format(*expected)), expected);
    }

    void restoredFrame_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QRect>("expected");
        // The default is 1040×700 centred: (1920 − 1040) / 2 = 440 and (1080 − 700) / 2 = 190.
        const QRect centred(440, 190, 1040, 700); // on the 1920×1080 screen below
        QTest::newRow("nothing stored") << std::optional<QString>() << centred;
        // The size limits shown here run from 880×600 to 1360×900: a width of 1400 or 879 falls
        // back to the centred default, while both edges are kept as stored.
        QTest::newRow("too wide") << std::optional<QString>("{{10, 10}, {1400, 800}}") << centred;
        QTest::newRow("too small") << std::optional<QString>("{{10, 10}, {879, 700}}") << centred;
        QTest::newRow("largest, on screen")
            << std::optional<QString>("{{20, 30}, {1360, 900}}") << QRect(20, 30, 1360, 900);
        QTest::newRow("smallest, on screen")
            << std::optional<QString>("{{0, 0}, {880, 600}}") << QRect(0, 0, 880, 600);
        // At x = 1870, only 50 px of the 1000 px width is on screen, and at x = 1600 only 320 px.
        // Both are rejected.
        QTest::newRow("50 px strip on screen")
            << std::optional<QString>("{{1870, 100}, {1000, 700}}") << centred;
        QTest::newRow("mostly off screen") << std::optional<QString>("{{1600, 100}, {1000, 700}}") << centred;
        QTest::newRow("off every screen") << std::optional<QString>("{{5000, 5000}, {1000, 700}}") << centred;
        QTest::newRow("garbage") << std::optional<QString>("{{a, b}, {c, d}}") << centred;
        QTest::newRow("nan") << std::optional<QString>("{{nan, nan}, {1040, 700}}") << centred;
    }

    // A stored frame is used only when its size is within the limits and it is really on a screen.
    void restoredFrame()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QRect, expected);
        const QRect screen(0, 0, 1920, 1080);
        QCOMPARE(DashboardFrame::restored(stored, { screen }, screen), expected);
    }

    // A maximised window is stored as the centred default; with no screen, at its own origin.
    void savedFrame()
    {
        const QRect screen(0, 0, 1920, 1080);
        // A frame within the limits is kept. A frame of 1600×1000 or one of 1000×901, where the
        // height is one over the limit, becomes the centred default. Without a screen, the default
        // size is placed at the frame's own origin (30, 40), and the bare default sits at (0, 0).
        QCOMPARE(DashboardFrame::saved(QRect(5, 6, 1360, 900), screen), QRect(5, 6, 1360, 900));
        QCOMPARE(DashboardFrame::saved(QRect(0, 0, 1600, 1000), screen), QRect(440, 190, 1040, 700));
        QCOMPARE(DashboardFrame::saved(QRect(0, 0, 1000, 901), screen), QRect(440, 190, 1040, 700));
        QCOMPARE(DashboardFrame::saved(QRect(30, 40, 1600, 1000), std::nullopt), QRect(30, 40, 1040, 700));
        QCOMPARE(DashboardFrame::centredDefault(std::nullopt), QRect(0, 0, 1040, 700));
    }
};

QTEST_GUILESS_MAIN(tst_DashboardNavigation)
#include "tst_DashboardNavigation.moc"
