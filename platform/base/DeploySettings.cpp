/*
 * Holds the deployment settings as a map from "section/key" to text. The map is seeded from the
 * built-in defaults table and may be overlaid by an INI file. A process-wide copy sits behind a
 * mutex: current() returns a copy and setCurrent replaces it, so no reader keeps a reference into
 * shared state. problemWith checks a candidate file step by step and reports the first failure as
 * a translated sentence.
 */
#include "platform/base/DeploySettings.h"

#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>

#include <mutex>

namespace kelo {

namespace {

struct Default
{
    const char *key;
    const char *value;
};

// The production service. A deployment file overrides any of these; the devserver writes one that points
// every host at itself.
constexpr Default kDefaults[] = {
    {"hosts/clientApi", "https://api.qinghe-edu.cn/NPcClient/"},
    {"hosts/signOn", "https://sso.qinghe-edu.cn/"},
    {"hosts/registerPage", "http://sso.qinghe-edu.cn/g-p/web/register"},
    {"hosts/passwordPage", "http://sso.qinghe-edu.cn/g-p/web/changeAll"},
    {"hosts/replayDomain", "https://vod.qinghe-edu.cn/"},
    {"hosts/home", "http://sso.qinghe-edu.cn/"},
    {"hosts/help", "https://help.qinghe-edu.cn/"},
    {"hosts/allCourse", "https://www.qinghe-edu.cn/"},
    {"hosts/videoPlay", "https://www.qinghe-edu.cn/"},
    {"security/signingKey", "Qh#pc2018!kelo&sign"},
    {"security/dbPassphrase", "kelo@db"},
    {"security/updatePublicKey", ""},
    {"im/brokerHost", "im.qinghe-edu.cn"},
    {"im/brokerPort", "1883"},
    {"im/fileStore", "https://im.qinghe-edu.cn/im/"},
    {"players/gr", ""},
    {"players/ccr", ""},
};

// Guards only the process-wide copy. Each DeploySettings value handed out is a plain copy without
// locking.
std::mutex g_currentMutex;

DeploySettings &currentStorage()
{
    // The function-local static is built on first use, so its defaults, including the player paths
    // from Paths, are built when current() or setCurrent() first runs.
    static DeploySettings settings;
    return settings;
}

} // namespace

DeploySettings::DeploySettings()
{
    // Every table key is inserted, so the map holds each key that keys() lists even when its
    // default is empty.
    for (const Default &d : kDefaults)
        m_values.insert(QString::fromLatin1(d.key), QString::fromUtf8(d.value));
    // The two players live in one configured folder under the installed data folder unless named.
    if (m_values.value(QStringLiteral("players/gr")).isEmpty())
        m_values.insert(QStringLiteral("players/gr"), Paths::installedDataDir() + QStringLiteral("players/grplayer"));
    if (m_values.value(QStringLiteral("players/ccr")).isEmpty())
        m_values.insert(QStringLiteral("players/ccr"), Paths::installedDataDir() + QStringLiteral("players/ccrplayer"));
}

DeploySettings DeploySettings::fromFile(const QString &path)
{
    DeploySettings settings;
    QSettings file(path, QSettings::IniFormat);
    // Starting from the defaults, each key in the file overwrites its entry. Keys outside the
    // table are kept as well.
    for (const QString &key : file.allKeys()) {
        // a value holding "," comes back as a list: it is still one text
        const QVariant v = file.value(key);
        // Example: a line "a=x,y" reads back as the list {x, y} and is joined back to "x,y".
        const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
        settings.m_values.insert(key, text);
    }
    return settings;
}

QString DeploySettings::problemWith(const QString &path)
{
    const auto problem = [&path](const char *why) {
        return QCoreApplication::translate("DeploySettings", "部署文件 %1 %2。")
            .arg(path, QCoreApplication::translate("DeploySettings", why));
    };
    // Checks run from the cheapest to the deepest and stop at the first failure, so a folder is
    // reported as a folder rather than as unreadable.
    if (QFileInfo(path).isDir())
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "是一个文件夹"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "无法读取"));
    const QByteArray bytes = file.readAll();
    // A file holding only whitespace counts as empty.
    if (bytes.trimmed().isEmpty())
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "是空文件"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // A NUL character is refused even though it decodes as valid UTF-8.
    if (utf8.hasError() || text.contains(QChar::Null))
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "不是 UTF-8 文本"));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "不是设置文件的格式"));
    const QStringList known = keys();
    const QStringList found = ini.allKeys();
    // The file passes when at least one of its keys is known. Extra unknown keys are allowed.
    if (std::none_of(found.begin(), found.end(), [&known](const QString &key) { return known.contains(key); }))
        return problem(QT_TRANSLATE_NOOP("DeploySettings", "不含任何部署设置项"));
    // An empty string means the file is usable.
    return {};
}

DeploySettings DeploySettings::current()
{
    std::lock_guard lock(g_currentMutex);
    // The copy is taken while the lock is held, so it cannot interleave with setCurrent().
    return currentStorage();
}

void DeploySettings::setCurrent(const DeploySettings &settings)
{
    std::lock_guard lock(g_currentMutex);
    currentStorage() = settings;
}

QString DeploySettings::value(const QString &key) const
{
    return m_values.value(key);
}

void DeploySettings::setValue(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

QStringList DeploySettings::keys()
{
    QStringList list;
    // Built from the defaults table, so the list follows the table's order.
    for (const Default &d : kDefaults)
        list << QString::fromLatin1(d.key);
    return list;
}

} // namespace kelo
