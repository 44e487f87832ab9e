/*
 * Decides whether the interface should reduce motion. It reads an environment switch, GNOME's
 * enable-animations through a GIO loaded at run time, and KDE's animation duration factor in
 * kdeglobals. One shared instance reads the answer on construction. Where GNOME's schema and key
 * exist, it keeps a GSettings object open with a change handler that calls refresh(). refresh()
 * reads the sources again and emits only when the answer flips.
 */
#include "ui/kit/MotionSettings.h"

#include "platform/EnvironmentSwitch.h"
#include "platform/LoadedLibrary.h"

#include <QSettings>
#include <QStandardPaths>

#include <gio/gio.h>

namespace mv {

namespace {

constexpr const char* gnomeSchema = "org.gnome.desktop.interface";
constexpr const char* gnomeKey = "enable-animations";

// GSettings and the GObject calls around it, found through GIO (which depends on GObject).
struct Gio {
    decltype(&g_settings_schema_source_get_default) schemaSourceGetDefault;
    decltype(&g_settings_schema_source_lookup) schemaSourceLookup;
    decltype(&g_settings_schema_has_key) schemaHasKey;
    decltype(&g_settings_schema_unref) schemaUnref;
    decltype(&g_settings_new) settingsNew;
    decltype(&g_settings_get_boolean) settingsGetBoolean;
    decltype(&g_signal_connect_data) signalConnectData;
    decltype(&g_signal_handler_disconnect) signalHandlerDisconnect;
    decltype(&g_object_unref) objectUnref;
};

// Loaded when the setting is first read; null without GIO, where GNOME's setting then counts as not set.
const Gio* gio()
{
    return loadedFunctions<Gio>(
        "libgio-2.0.so.0", "GNOME's animation setting cannot be read", [](LoadedLibrary& library) {
            return Gio {
                MV_RESOLVE(library, g_settings_schema_source_get_default),
                MV_RESOLVE(library, g_settings_schema_source_lookup),
                MV_RESOLVE(library, g_settings_schema_has_key),
                MV_RESOLVE(library, g_settings_schema_unref),
                MV_RESOLVE(library, g_settings_new),
                MV_RESOLVE(library, g_settings_get_boolean),
                MV_RESOLVE(library, g_signal_connect_data),
                MV_RESOLVE(library, g_signal_handler_disconnect),
                MV_RESOLVE(library, g_object_unref),
            };
        });
}

// GNOME's settings object, or null where the schema is not installed (g_settings_new would abort there).
GSettings* openGnomeSettings(const Gio& g)
{
    GSettingsSchemaSource* source = g.schemaSourceGetDefault();
    if (!source)
        return nullptr;
    // TRUE makes the lookup also search the sources the default source was built on.
    GSettingsSchema* schema = g.schemaSourceLookup(source, gnomeSchema, TRUE);
    if (!schema)
        return nullptr;
    const bool hasKey = g.schemaHasKey(schema, gnomeKey);
    // The schema is needed only for the key check, so its reference is dropped before the settings
    // object is made, whichever way the check went.
    g.schemaUnref(schema);
    return hasKey ? g.settingsNew(gnomeSchema) : nullptr;
}

bool gnomeAnimationsOff()
{
    const Gio* g = gio();
    GSettings* settings = g ? openGnomeSettings(*g) : nullptr;
    if (!settings)
        return false;
    const bool enabled = g->settingsGetBoolean(settings, gnomeKey);
    g->objectUnref(settings);
    return !enabled;
}

bool kdeAnimationsOff()
{
    const QString path
        = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (path.isEmpty())
        return false;
    const QSettings kde(path, QSettings::IniFormat);
    bool ok = false;
    const double factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // Only a value that parses as a number and equals zero counts: "0" turns animations off, while
    // "0.5", a missing key or non-numeric text leave them on.
    return ok && factor == 0;
}

} // namespace

// Keeps GNOME's settings open so a change of enable-animations reaches refresh().
struct MotionSettings::Gnome {
    GSettings* settings = nullptr;
    gulong handler = 0;
};

MotionSettings& MotionSettings::instance()
{
    // Built on the first call and kept until the program ends, so all callers share one answer and
    // one GNOME subscription.
    static MotionSettings settings;
    return settings;
}

MotionSettings::MotionSettings()
    : m_reduceMotion(read())
{
    const Gio* g = gio();
    if (GSettings* settings = g ? openGnomeSettings(*g) : nullptr) {
        m_gnome = new Gnome { settings, 0 };
        // G_CONNECT_SWAPPED passes the user data, this, as the callback's first argument, hence
        // the MotionSettings* parameter; the unary plus turns the captureless lambda into a plain
        // function pointer for G_CALLBACK.
        m_gnome->handler = g->signalConnectData(settings, "changed::enable-animations",
            G_CALLBACK(+[](MotionSettings* self) { self->refresh(); }), this, nullptr, G_CONNECT_SWAPPED);
    }
}

MotionSettings::~MotionSettings()
{
    if (m_gnome) {
        gio()->signalHandlerDisconnect(m_gnome->settings, m_gnome->handler);
        gio()->objectUnref(m_gnome->settings);
        delete m_gnome;
    }
}

bool MotionSettings::read()
{
    // Short-circuits in this order: with the environment switch on, neither desktop setting is
    // read.
    return environmentSwitch("MARROWVALE_REDUCE_MOTION") || gnomeAnimationsOff() || kdeAnimationsOff();
}

void MotionSettings::refresh()
{
    const bool reduce = read();
    // An unchanged answer emits nothing, so change signals that leave the result the same do not
    // disturb listeners.
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

} // namespace mv
