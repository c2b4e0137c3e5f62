/*
 * Reads and writes the installation-wide settings. The download folder and autostart go through
 * CRegeditManager, and every other value is a key in the store that Paths::registry() returns.
 * Each getter falls back to a default or clamps to its documented range, so a missing or malformed
 * entry reads as the default. Each setter first compares the request with what its getter returns,
 * and it writes nothing and emits nothing when they are equal. Otherwise it writes the value and
 * emits changed with the matching Key, syncing the store for the keys held there. The instance is
 * a function-local static, created on first use.
 */
#include "download/InstallSettings.h"

#include "download/CRegeditManager.h"
#include "platform/base/Paths.h"

#include <QSettings>

#include <algorithm>

namespace kelo {

namespace {

const QString kMaxDownloadsKey = QStringLiteral("downloads/maxRunning");
const QString kResumeKey = QStringLiteral("downloads/resumeAtStart");
const QString kSpeedLimitKey = QStringLiteral("downloads/speedLimitKBps");
const QString kRemindersKey = QStringLiteral("reminders/on");
const QString kReminderLeadKey = QStringLiteral("reminders/leadMinutes");
const QString kColorSchemeKey = QStringLiteral("look/colorScheme");
constexpr int kDefaultDownloads = 3;
constexpr int kDefaultReminderLead = 10;

// A missing key gives an invalid QVariant whose toInt fails, and so does text that is not a
// number; both return fallback, so "abc" with fallback 3 reads as 3.
int storedInt(const QString &name, int fallback)
{
    bool ok = false;
    const int value = Paths::registry()->value(name).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

InstallSettings &InstallSettings::instance()
{
    static InstallSettings settings;
    return settings;
}

QString InstallSettings::downloadFolder() const
{
    return QString::fromStdString(CRegeditManager::GetRegDownLoadValue());
}

void InstallSettings::setDownloadFolder(const QString &folder)
{
    // Setting the same folder again writes nothing and emits no changed signal.
    if (folder == downloadFolder())
        return;
    CRegeditManager::SetRegDownLoadValue(folder.toStdString());
    emit changed(Key::DownloadFolder);
}

bool InstallSettings::autoStart() const
{
    return CRegeditManager::IsAutoStart();
}

bool InstallSettings::setAutoStart(bool on, const QString &executable)
{
    // The signal follows the state read back after the attempt, not the return value, so a switch
    // that failed and left the entry as it was emits nothing.
    const bool was = autoStart();
    const bool done = CRegeditManager::SetAutoStart(on, executable);
    if (autoStart() != was)
        emit changed(Key::AutoStart);
    return done;
}

namespace {

// Each name sits at the index equal to the enum value it names; fromName reads by position and
// setProxy writes by position, so both depend on this order.
const char *const kModes[] = {"system", "none", "manual"};
const char *const kKinds[] = {"http", "socks5"};

template<typename Enum, size_t N> Enum fromName(const QString &name, const char *const (&names)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return Enum(i);
    }
    // An unknown or missing name falls back to the first entry, so an unset proxy reads as mode
    // "system" and kind "http".
    return Enum(0);
}

} // namespace

http::Proxy InstallSettings::proxy() const
{
    const auto store = Paths::registry();
    http::Proxy proxy;
    proxy.mode = fromName<http::Proxy::Mode>(store->value(QStringLiteral("proxy/mode")).toString(), kModes);
    proxy.kind = fromName<http::Proxy::Kind>(store->value(QStringLiteral("proxy/kind")).toString(), kKinds);
    proxy.host = store->value(QStringLiteral("proxy/host")).toString().toStdString();
    // A missing port reads as 0.
    proxy.port = store->value(QStringLiteral("proxy/port")).toInt();
    proxy.user = store->value(QStringLiteral("proxy/user")).toString().toStdString();
    return proxy;
}

void InstallSettings::setProxy(const http::Proxy &proxy)
{
    // proxy() never returns a password, so it is cleared before comparing, and the stored copy is
    // compared like with like.
    http::Proxy stored = proxy;
    stored.password.clear();
    if (stored == this->proxy())
        return;
    const auto store = Paths::registry();
    // The mode and kind are used as indexes into the arrays, which hold three and two names.
    store->setValue(QStringLiteral("proxy/mode"), QLatin1String(kModes[int(proxy.mode)]));
    store->setValue(QStringLiteral("proxy/kind"), QLatin1String(kKinds[int(proxy.kind)]));
    store->setValue(QStringLiteral("proxy/host"), QString::fromStdString(proxy.host));
    store->setValue(QStringLiteral("proxy/port"), proxy.port);
    store->setValue(QStringLiteral("proxy/user"), QString::fromStdString(proxy.user));
    store->sync();
    emit changed(Key::Proxy);
}

// Shared by the numeric, boolean and scheme setters. old is the getter's value, so a request equal
// to the clamped stored value does nothing: setMaxDownloads(50) while 10 is stored clamps to 10
// and returns.
void InstallSettings::store(Key key, const QString &name, const QVariant &old, const QVariant &value)
{
    if (old == value)
        return;
    auto registry = Paths::registry();
    registry->setValue(name, value);
    registry->sync();
    emit changed(key);
}

int InstallSettings::maxDownloads() const
{
    // A stored 0 reads as 1, a stored 25 reads as 10, and a missing entry reads as 3.
    return std::clamp(storedInt(kMaxDownloadsKey, kDefaultDownloads), kMinDownloads, kMaxDownloads);
}

void InstallSettings::setMaxDownloads(int count)
{
    store(Key::MaxDownloads, kMaxDownloadsKey, maxDownloads(), std::clamp(count, kMinDownloads, kMaxDownloads));
}

bool InstallSettings::resumeDownloads() const
{
    // Booleans are stored as the ints 1 and 0; a missing entry reads as on.
    return storedInt(kResumeKey, 1) != 0;
}

void InstallSettings::setResumeDownloads(bool on)
{
    store(Key::ResumeDownloads, kResumeKey, resumeDownloads() ? 1 : 0, on ? 1 : 0);
}

int InstallSettings::speedLimitKBps() const
{
    // A negative stored value reads as 0, which means no limit.
    return std::max(0, storedInt(kSpeedLimitKey, 0));
}

void InstallSettings::setSpeedLimitKBps(int kbps)
{
    store(Key::SpeedLimit, kSpeedLimitKey, speedLimitKBps(), std::max(0, kbps));
}

bool InstallSettings::classReminders() const
{
    return storedInt(kRemindersKey, 1) != 0;
}

void InstallSettings::setClassReminders(bool on)
{
    store(Key::ClassReminders, kRemindersKey, classReminders() ? 1 : 0, on ? 1 : 0);
}

int InstallSettings::reminderLeadMinutes() const
{
    return std::clamp(storedInt(kReminderLeadKey, kDefaultReminderLead), kMinReminderLead, kMaxReminderLead);
}

void InstallSettings::setReminderLeadMinutes(int minutes)
{
    store(Key::ReminderLead, kReminderLeadKey, reminderLeadMinutes(),
          std::clamp(minutes, kMinReminderLead, kMaxReminderLead));
}

QString InstallSettings::colorScheme() const
{
    const QString stored = Paths::registry()->value(kColorSchemeKey).toString();
    // Any other stored text, including none, reads as "system".
    return stored == QLatin1String("light") || stored == QLatin1String("dark") ? stored : QStringLiteral("system");
}

void InstallSettings::setColorScheme(const QString &scheme)
{
    // The scheme is stored as given; text other than "light" or "dark" reads back as "system".
    store(Key::ColorScheme, kColorSchemeKey, colorScheme(), scheme);
}

} // namespace kelo
