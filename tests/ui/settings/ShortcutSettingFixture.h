#pragma once

#include "coordination/AppState.h"
#include "shell/TrayShell.h"
#include "support/state/AppStateHarness.h"
#include "support/ui/RecordingPrompts.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/SettingsSectionView.h"

#include <functional>

namespace mv::test {

// The Settings page beside the tray that follows its global shortcut switch, on a hub built with
// `settings` applied first.
class ShortcutSettingFixture {
public:
    explicit ShortcutSettingFixture(const std::function<void(AppSettings&)>& settings = [](AppSettings&) {})
    {
        hub.settings(settings);
        hub.build();
        shell.emplace(hub.context(), windows);
        page.emplace(hub.context(), prompts);
        page->show();
    }

    ToggleSwitch* toggle() const { return page->generalTab()->globalShortcutSwitch(); }
    QString detail() const { return page->generalTab()->globalShortcutRow()->detailLabel()->text(); }
    bool stored() { return hub.state->store().config().settings.globalShortcutEnabled; }

    AppStateHarness hub;

private:
    struct Windows final : PanelPresenter {
        bool isPanelVisible() const override { return false; }
        void showPanel(std::optional<QPoint>) override { }
        void hidePanel() override { }
    };

    Windows windows;
    RecordingPrompts prompts;
    std::optional<TrayShell> shell;
    std::optional<SettingsSectionView> page;
};

// The switch's detail while the shortcut works, or is off.
inline const QString workingShortcutDetail
    = QStringLiteral("Ctrl+Alt+Super+B opens the panel from any app. Works on X11 desktops.");

} // namespace mv::test
