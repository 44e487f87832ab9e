/*
 * Answers an update check with an alert saying updates come from the system's package manager.
 * While m_box still holds that alert, checkForUpdates raises and activates it instead of opening a
 * second one.
 */
#include "shell/UpdateController.h"

#include "ui/kit/Confirmation.h"

namespace mv {

QString UpdateController::message()
{
    return QStringLiteral("Marrowvale is updated by your package manager.");
}

QString UpdateController::informativeText()
{
    return QStringLiteral("New versions arrive with your system's updates. Use your distribution's software "
                          "updater or package manager to install them.");
}

void UpdateController::checkForUpdates()
{
    if (m_box) {
        m_box->raise();
        m_box->activateWindow();
        return;
    }
    m_box = showAlert(nullptr, { .text = message(), .informativeText = informativeText() });
}

} // namespace mv
