/*
 * Asks the program for notification authorization whenever a notification setting goes from off to
 * on. The constructor records the current settings as the baseline, and compare() runs on each
 * configuration change: it checks the four notify flags against that baseline and then replaces
 * it.
 */
#include "ui/models/settings/NotificationPermissionWatch.h"

#include "model/ConfigurationStore.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"

#include <array>

namespace mv {

NotificationPermissionWatch::NotificationPermissionWatch(ViewContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_seen(context.configuration.config().settings)
{
    connect(
        &context.configuration, &ConfigurationStore::changed, this, &NotificationPermissionWatch::compare);
}

void NotificationPermissionWatch::compare()
{
    static constexpr std::array flags { &AppSettings::notifySuccess, &AppSettings::notifyFailure,
        &AppSettings::notifyOffline, &AppSettings::notifyMissed };
    const AppSettings now = m_context.configuration.config().settings;
    // Each flag that turned on asks once, so switching on two flags in one change asks twice.
    for (bool AppSettings::*flag : flags)
        if (now.*flag && !(m_seen.*flag))
            m_context.requests.requestNotificationAuthorization();
    // The baseline is updated after the check, so a flag that stays on asks nothing on later
    // changes, while switching it off and on again asks again.
    m_seen = now;
}

} // namespace mv
