/*
 * Keeps the header row in step with the dashboard's section. showSection records the section,
 * drops any line set by the section, sets the title, and shows only that section's buttons.
 * refresh then builds the subtitle from that line or from headerSubtitle. Changes to the status
 * summary, the history or the configuration refresh the subtitle again. The buttons only forward
 * to the program's commands, the history's export, the window's action or the section switch.
 */
#include "ui/dashboard/DashboardHeader.h"

#include "model/ConfigurationStore.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

#include <QAction>
#include <QHBoxLayout>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace mv {

DashboardHeader::DashboardHeader(
    ViewContext& context, DashboardModel& ui, QAction& addBackup, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_title(new TextLabel({}, kitFont(22, QFont::DemiBold), Palette::label, this))
    , m_subtitle(new ElidedLabel({}, kitFont(13), Palette::labelSecondary, Qt::ElideRight, this))
    , m_runAll(new MVButton(
          QStringLiteral("Run All"), QStringLiteral("play.fill"), MVButtonKind::secondary, true, false,
          [&context] { context.commands.runAll.trigger(); }, this))
    , m_exportCSV(new MVButton(
          QStringLiteral("Export CSV"), QStringLiteral("square.and.arrow.up"), MVButtonKind::secondary, true,
          false, [&context] { context.history.exportHistory(); }, this))
    , m_addBackup(new MVButton(
          QStringLiteral("Add Backup"), QStringLiteral("plus"), MVButtonKind::primary, true, false,
          [&addBackup] { addBackup.trigger(); }, this))
    , m_help(new IconButton(
          QStringLiteral("questionmark.circle"), QStringLiteral("Support"), false, std::nullopt, 24,
          [&ui] { ui.setSection(DashboardSection::support); }, this))
{
    // The command's own shortcut, as the tray menu shows it.
    m_runAll->setToolTip(QStringLiteral("Run every enabled backup (%1)")
                             .arg(context.commands.runAll.shortcut().toString(QKeySequence::NativeText)));
    m_runAll->followEnablement(context.commands.runAll);
    // Unlike Run All, this shortcut text is fixed, not read from the action.
    m_addBackup->setToolTip(QStringLiteral("Add Backup (Ctrl+N)"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(10);
    row->addLayout(texts, 1);
    row->addWidget(m_runAll);
    row->addWidget(m_exportCSV);
    row->addWidget(m_addBackup);
    row->addWidget(m_help);
    // Sets the title, buttons and subtitle before any signal is connected.
    showSection(ui.section());

    connect(&context.status, &StatusBoard::summaryChanged, this, &DashboardHeader::refresh);
    connect(&context.history, &HistoryFeed::changed, this, &DashboardHeader::refresh);
    connect(&context.configuration, &ConfigurationStore::changed, this, &DashboardHeader::refresh);
}

void DashboardHeader::showSection(DashboardSection section)
{
    using enum DashboardSection;
    m_section = section;
    // A line set by the previous section does not carry over to the next one.
    m_sectionLine.reset();
    m_title->setText(sectionTitle(section));
    m_runAll->setVisible(section == overview || section == jobs);
    m_exportCSV->setVisible(section == activity);
    m_addBackup->setVisible(section == overview || section == jobs || section == destinations);
    m_help->setVisible(section != support);
    refresh();
}

void DashboardHeader::refresh()
{
    // Whether a tray is there is a question to the display server: only the settings' subtitle says it.
    const bool trayPresent
        = m_section == DashboardSection::settings && QSystemTrayIcon::isSystemTrayAvailable();
    // value_or evaluates headerSubtitle even while a section line is set.
    m_subtitle->setText(m_sectionLine.value_or(headerSubtitle(m_section, m_context, trayPresent)));
}

void DashboardHeader::setSectionLine(const std::optional<QString>& line)
{
    m_sectionLine = line;
    refresh();
}

QString DashboardHeader::title() const
{
    return m_title->text();
}

QString DashboardHeader::subtitle() const
{
    return m_subtitle->text();
}

QStringList DashboardHeader::shownButtons() const
{
    QStringList shown;
    // isHidden tells whether a button was hidden for this section, even while the header itself is
    // not on screen. The titles come in button order, then the help button's text.
    for (MVButton* button : { m_runAll, m_exportCSV, m_addBackup }) {
        if (!button->isHidden())
            shown.append(button->title());
    }
    if (!m_help->isHidden())
        shown.append(m_help->help());
    return shown;
}

} // namespace mv
