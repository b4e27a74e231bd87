/*
 * Works out whether the desktop prefers dark and switches the GTK application between its
 * variants. DesktopPrefersDark asks several sources in turn: a non-empty GTK_THEME settles the
 * answer alone, while the GNOME settings can only say yes and otherwise pass the question on to
 * GTK's own theme name. PlatUserDefaultText turns that answer into a user default, and
 * PlatSetAppAppearance works separately, writing to GTK without consulting the preference.
 */
#include "Appearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

const char* const PlatAppearanceNameAqua = "NSAppearanceNameAqua";
const char* const PlatAppearanceNameDarkAqua = "NSAppearanceNameDarkAqua";

namespace {

bool NamesDarkTheme(const char* theme)
{
    if (!theme)
        return false;
    const size_t n = strlen(theme);
    // For "Adwaita-dark", 12 characters long, the comparison starts at offset 7; the length test
    // keeps the pointer from going before the start of a short name.
    return n >= 5 && strcasecmp(theme + n - 5, "-dark") == 0;
}

// GNOME's interface settings, when their schema is installed (asking for a missing schema would
// end the process).
GSettings* InterfaceSettings(const char* key)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return nullptr;
    // The key is checked as well as the schema, because reading a key the schema lacks also ends
    // the process.
    const bool has = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has ? g_settings_new("org.gnome.desktop.interface") : nullptr;
}

bool SettingSays(const char* key, bool (*dark)(const char*))
{
    GSettings* settings = InterfaceSettings(key);
    if (!settings)
        return false;
    gchar* value = g_settings_get_string(settings, key);
    // The callback only borrows the text, which is freed on the next line.
    const bool result = dark(value);
    g_free(value);
    g_object_unref(settings);
    return result;
}

bool DesktopPrefersDark()
{
    // GTK_THEME overrides every other setting for GTK applications.
    if (const char* forced = getenv("GTK_THEME"); forced && *forced)
        return strstr(forced, ":dark") != nullptr || NamesDarkTheme(forced);
    if (SettingSays("color-scheme", [](const char* v) { return v && strcmp(v, "prefer-dark") == 0; }))
        return true;
    if (SettingSays("gtk-theme", NamesDarkTheme))
        return true;
    // GTK's default settings object belongs to a display, so without one there is nothing to ask
    // and the answer is light.
    if (gdk_display_get_default()) {
        gchar* theme = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
        const bool dark = NamesDarkTheme(theme);
        g_free(theme);
        return dark;
    }
    return false;
}

}  // namespace

bool PlatUserDefaultText(const char* key, std::string& value)
{
    if (key && strcmp(key, "AppleInterfaceStyle") == 0 && DesktopPrefersDark()) {
        value = "Dark";
        return true;
    }
    // The caller's value is left untouched for an absent default.
    return false;
}

bool PlatAppearanceAvailable()
{
    return true;
}

bool PlatSetAppAppearance(const char* name)
{
    if (!name || !gdk_display_get_default())
        return false;
    const bool dark = strcmp(name, PlatAppearanceNameDarkAqua) == 0;
    // A name that is neither of the two is turned away before GTK's setting changes.
    if (!dark && strcmp(name, PlatAppearanceNameAqua) != 0)
        return false;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    return true;
}
