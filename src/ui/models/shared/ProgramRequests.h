#pragma once

#include "model/Enumerations.h"
#include "ui/models/shared/NavigationRequest.h"

#include <QObject>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class Clock;
class ConfigurationStore;
class FileManager;
class NotificationService;
struct AppSettings;

// What the views ask of the program as a whole: a banner, a move to another window or page, the appearance,
// the login item, the configuration's export, the desktop's permission to notify. Lives on the main thread.
class ProgramRequests : public QObject {
    Q_OBJECT
public:
    ProgramRequests(ConfigurationStore& store, NotificationService& notifications, FileManager& fileManager,
        Clock& clock, QObject* parent = nullptr);

    const std::optional<QString>& banner() const { return m_banner; }
    // Replaces the banner. Clearing it shows the next problem still waiting, if any.
    void setBanner(std::optional<QString> banner);
    // Shows a problem in the banner, or after the banners already waiting, so that none replaces another.
    void tellProblem(const QString& message);

    // Navigation asked for by a view. Kept until the shell takes it when nobody listens yet.
    void requestNavigation(const NavigationRequest& request);
    QList<NavigationRequest> takePendingNavigation();

    void setAppearance(AppearancePreference preference);
    // Tells the views the stored appearance (appearanceChanged()); they paint with it.
    void applyAppearance();
    // Adds or removes the login item, on a worker; the setting then says what the entry is, and a failure
    // sets the banner.
    void setLaunchAtLogin(bool enabled);
    // Follows a login item added or removed outside the program: the setting takes what the entry is, read
    // on a worker, when the task ends.
    QCoro::Task<> refreshLoginItemState();
    // Reads the login item again, leaving the setting as it is, so a view can tell them apart.
    QCoro::Task<> readLoginItemAgain();
    // Whether the login item was there when last read or changed, whatever the setting says; as the setting
    // says until the first answer.
    bool loginItemRegistered() const;
    // Writes the export into the support folder and shows it in the file manager; a failure sets the banner.
    void exportConfiguration();
    void requestNotificationAuthorization();
    // Why the global shortcut that is switched on cannot work in this session, as the shell found when it
    // tried; nothing while it works or is off.
    const std::optional<QString>& shortcutProblem() const { return m_shortcutProblem; }
    void setShortcutProblem(std::optional<QString> problem);

Q_SIGNALS:
    void bannerChanged();
    void navigationRequested(const NavigationRequest& request);
    void appearanceChanged(AppearancePreference preference);
    void shortcutProblemChanged();
    // The login item was read or changed: loginItemRegistered() has the answer.
    void loginItemChanged();

private:
    struct LoginItemChange {
        std::expected<void, QString> changed;
        bool registered = false; // what the entry is afterwards
    };

    void changeSettings(const std::function<void(AppSettings&)>& change);
    QCoro::Task<> changeLoginItem();
    // Reads the entry on a worker; `follow` makes the setting take what it is.
    QCoro::Task<> readLoginItem(bool follow);
    void takeLoginItem(bool registered, bool follow);

    ConfigurationStore& m_store;
    NotificationService& m_notifications;
    FileManager& m_fileManager;
    Clock& m_clock;
    std::optional<QString> m_banner;
    QStringList m_waitingBanners;
    QList<NavigationRequest> m_pendingNavigation;
    std::optional<QString> m_shortcutProblem;
    std::optional<bool> m_loginItem; // whether the entry was there, as last read or changed
    std::optional<bool> m_wantedLoginItem; // a change asked for and not started yet
    bool m_changingLoginItem = false;
    quint64 m_loginItemChanges = 0; // answers taken: a read that began before one is dropped
};

} // namespace mv
