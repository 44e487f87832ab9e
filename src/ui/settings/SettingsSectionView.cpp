/*
 * Hosts the five settings pages as tabs. Each page is wrapped in a scroll area, and its label and
 * symbol come from SettingsTexts::tabs(), whose order must match the page list. m_tab follows the
 * current tab's tag through currentChanged, and setTab sets it directly. Each time the view is
 * shown, and when the advanced page reports a chosen rsync, the view probes the rsync version, and
 * a generation counter discards stale answers. The view also repaints the tab symbols on a palette
 * change and holds the one reset confirmation that may be open.
 */
#include "ui/settings/SettingsSectionView.h"

#include "model/ConfigurationStore.h"
#include "platform/Clock.h"
#include "ui/kit/Confirmation.h"
#include "ui/kit/ContentScrollArea.h"
#include "ui/kit/IconLibrary.h"
#include "ui/kit/Palette.h"
#include "ui/models/settings/RsyncVersionProbe.h"
#include "ui/models/settings/SettingBinding.h"
#include "ui/models/settings/SettingsTexts.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/settings/AdvancedSettingsTab.h"
#include "ui/settings/BackupSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/GoogleSettingsTab.h"
#include "ui/settings/NotificationSettingsTab.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mv {

SettingsSectionView::SettingsSectionView(ViewContext& context, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_tabs(new QTabWidget(this))
    , m_general(new GeneralSettingsTab(context))
    , m_backup(new BackupSettingsTab(context))
    , m_notifications(new NotificationSettingsTab(context))
    , m_google(new GoogleSettingsTab(context, prompts))
    , m_advanced(new AdvancedSettingsTab(context, prompts))
    , m_permissions(context)
    , m_tab(SettingsTexts::initialTab())
{
    const QList<SettingsTab> tabs = SettingsTexts::tabs();
    // pages.at(index) is read for every entry of tabs, so this list must list the pages in the
    // tabs' order and have at least as many entries.
    const QList<QWidget*> pages { m_general, m_backup, m_notifications, m_google, m_advanced };
    for (qsizetype index = 0; index < tabs.size(); ++index)
        // A large desktop font can make a page taller than the window: the page scrolls within its tab.
        m_tabs->addTab(new ContentScrollArea(pages.at(index)), tabs.at(index).label);
    m_tabs->setDocumentMode(true);
    paintTabSymbols();
    setTab(m_tab);
    // A user's switch of tabs records the new tab's tag. setTab blocks this signal and sets m_tab
    // itself.
    connect(m_tabs, &QTabWidget::currentChanged, this,
        [this](int index) { m_tab = SettingsTexts::tabs().at(index).tag; });
    connect(m_advanced, &AdvancedSettingsTab::rsyncChosen, this, &SettingsSectionView::loadVersion);
    connect(m_advanced, &AdvancedSettingsTab::resetRequested, this, &SettingsSectionView::askToReset);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(m_tabs);
}

void SettingsSectionView::setTab(const QString& tag)
{
    // The tag is stored before any tab is searched for, and the loop changes the current index
    // only when a tab has this tag.
    m_tab = tag;
    const QList<SettingsTab> tabs = SettingsTexts::tabs();
    for (qsizetype index = 0; index < tabs.size(); ++index)
        if (tabs.at(index).tag == tag) {
            const QSignalBlocker quiet(m_tabs);
            m_tabs->setCurrentIndex(int(index));
        }
}

void SettingsSectionView::loadVersion()
{
    // Each probe captures its own number, and only the newest probe's answer is used. For example,
    // when a show starts probe 1 and choosing an rsync starts probe 2, a late answer from probe 1
    // sees 1 != 2 and is dropped.
    const quint64 generation = ++m_versionGeneration;
    // The executable is resolved from the settings as they are when the probe starts.
    const std::optional<QString> executable
        = RsyncVersionProbe::executableFor(m_context.configuration.config().settings);
    // The watcher goes with the page, so an answer that comes after the page has gone reaches nothing.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Every watcher deletes itself once it finishes, stale or not.
        watcher->deleteLater();
        if (generation != m_versionGeneration)
            return;
        m_rsyncVersion = watcher->result();
        m_advanced->showRsyncVersion(m_rsyncVersion);
        Q_EMIT versionLoaded();
    });
    // finished is connected before the future is set, so the watcher still reports a future that
    // is already done.
    watcher->setFuture(RsyncVersionProbe::start(executable));
}

void SettingsSectionView::askToReset()
{
    // While a confirmation is open, the QPointer is non-null and a second request does nothing. It
    // becomes null once the box is destroyed.
    if (m_resetConfirmation)
        return;
    QMessageBox* box = askConfirmation(window(),
        { .title = QStringLiteral("Reset settings?"),
            .text = QStringLiteral("Reset settings?"),
            .informativeText = QStringLiteral(
                "Jobs, destinations and backup files are not removed. Only preferences are reset."),
            .confirmText = QStringLiteral("Reset Settings") },
        [this] {
            resetSettings(m_context.configuration, m_context.clock);
            // Appearance is applied through the program's requests rather than followed from the
            // store, so it is applied again after a reset.
            m_context.requests.applyAppearance();
        });
    // The flag drops when the box finishes, whether the reset was confirmed or not.
    connect(box, &QMessageBox::finished, this, [this] { m_confirmReset = false; });
    m_confirmReset = true;
    m_resetConfirmation = box;
}

void SettingsSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The version is probed again on every show, so an rsync that changed while the view was
    // hidden is picked up.
    loadVersion();
}

void SettingsSectionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbols are baked into pixmaps in the label colour, so they must be drawn again when the
    // palette, and with it the appearance, changes.
    if (event->type() == QEvent::PaletteChange)
        paintTabSymbols();
}

// The tabs' symbols in the label colour of the appearance shown.
void SettingsSectionView::paintTabSymbols()
{
    const QList<SettingsTab> tabs = SettingsTexts::tabs();
    const qreal ratio = devicePixelRatioF();
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        // The pixmap is sized in device pixels and then marked with the ratio. At a ratio of 2 it
        // is 32×32 pixels but still lays out as 16×16.
        QPixmap image(QSize(16, 16) * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        IconLibrary::paint(
            painter, QRectF(0, 0, 16, 16), tabs.at(index).symbol, Palette::label.resolve(this));
        // The painter is ended before the pixmap is turned into an icon.
        painter.end();
        m_tabs->setTabIcon(int(index), QIcon(image));
    }
}

} // namespace mv
