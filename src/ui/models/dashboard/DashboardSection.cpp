/*
 * Maps each dashboard section to its raw name, title and symbol through one table indexed by the
 * enum's value, and lays out the sidebar's groups.
 */
#include "ui/models/dashboard/DashboardSection.h"

#include <array>

namespace mv {

namespace {

struct SectionFacts {
    const char* name;
    const char* title;
    const char* symbol;
};

// The entries must stay in the enum's order, as factsOf indexes by the section's numeric value.
// There are seven entries, one per section.
constexpr std::array<SectionFacts, 7> facts { {
    { "overview", "Overview", "square.grid.2x2" },
    { "jobs", "Backup Jobs", "folder.badge.gearshape" },
    { "destinations", "Destinations", "externaldrive.connected.to.line.below" },
    { "activity", "Activity", "clock.arrow.circlepath" },
    { "restore", "Restore", "arrow.uturn.backward.circle" },
    { "support", "Support", "questionmark.circle" },
    { "settings", "Settings", "gearshape" },
} };

const SectionFacts& factsOf(DashboardSection section)
{
    return facts[static_cast<std::size_t>(section)];
}

} // namespace

std::optional<DashboardSection> dashboardSection(const QString& name)
{
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // The comparison is exact and case-sensitive. A name found at index i is the section whose
        // value is i.
        if (name == QLatin1String(facts[i].name))
            return static_cast<DashboardSection>(i);
    }
    return std::nullopt;
}

QString sectionName(DashboardSection section)
{
    return QString::fromLatin1(factsOf(section).name);
}

QString sectionTitle(DashboardSection section)
{
    return QString::fromLatin1(factsOf(section).title);
}

QString sectionSymbol(DashboardSection section)
{
    return QString::fromLatin1(factsOf(section).symbol);
}

QList<SidebarGroup> sidebarGroups()
{
    using enum DashboardSection;
    // Every section appears in exactly one group, and the last group has no header.
    return {
        { QStringLiteral("Backups"), { overview, jobs, destinations } },
        { QStringLiteral("Tools"), { activity, restore, support } },
        { std::nullopt, { settings } },
    };
}

} // namespace mv
