/*
 * Builds and claims local file names for downloads. numbered inserts "(n)" before the extension.
 * FitFileName shortens a name to a UTF-8 byte budget while keeping its protected tail.
 * ReserveUniqueFileName combines the two and creates each candidate with NewOnly, so a name it
 * returns belongs to this caller. MakeUniqueFileName only checks whether files exist and creates
 * nothing. Both searches give up after kMaxTries numbers.
 */
#include "download/FileNames.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kelo {

namespace {

constexpr int kMaxTries = 10000;

// report.pdf → report(n).pdf; a name without an extension stays as it is, or gets "(n)" at its end.
QString numbered(const QString &name, int n, bool numberBare = false)
{
    if (n == 0)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count as an extension, so with numberBare and n == 2, ".bashrc"
    // becomes ".bashrc(2)".
    if (dot <= 0)
        return numberBare ? name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') : name;
    return name.left(dot) + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + name.mid(dot);
}

// The part of a stem kept whole when a name is cut: a course suffix, then "(n)".
int protectedTailStart(const QString &stem)
{
    // Both groups are optional, so the pattern always matches, at worst as an empty match at the
    // end. For "Lesson--课件(3)" the tail starts at "--"; for "Lesson" it starts at size(), and
    // nothing is protected.
    static const QRegularExpression tail(QStringLiteral("(--课件|--回放|--资料)?(\\(\\d+\\))?$"));
    const QRegularExpressionMatch m = tail.match(stem);
    return m.hasMatch() ? int(m.capturedStart()) : int(stem.size());
}

} // namespace

QString CleanFileName(const QString &name)
{
    static const QString drop = QStringLiteral("/\t\n\r\\*|'><\"") + QChar(u'\0');
    QString out;
    out.reserve(name.size());
    // Characters are dropped, not replaced: "a/b" becomes "ab".
    for (const QChar c : name) {
        if (!drop.contains(c))
            out += c;
    }
    return out;
}

std::string RemoveSpaces(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c != ' ')
            out += c;
    }
    return out;
}

QString MakeUniqueFileName(const QString &folder, const QString &name, int n)
{
    for (; n < kMaxTries; ++n) {
        const QString candidate = numbered(name, n);
        // Without numberBare, a name with no extension comes back unchanged for every n, so the
        // second test returns it at n == 1 even though that file exists.
        if (!QFile::exists(QDir(folder).filePath(candidate)) || (n > 0 && candidate == name))
            return candidate;
    }
    // After the last try, the name numbered kMaxTries is returned without any check.
    return numbered(name, n);
}

QString FitFileName(const QString &name, int maxBytes)
{
    // The budget counts UTF-8 bytes, not characters.
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const int tailStart = protectedTailStart(stem);
    const QString kept = stem.mid(tailStart) + extension;
    QString head = stem.left(tailStart);
    // room can be zero or negative when the extension and tail alone exceed the budget. head is
    // then cut to empty, and only kept is returned. For example, with 20 bytes,
    // "abcdefghijklmnopqrstuvwxyz.pdf" keeps ".pdf", gets room 16, and becomes
    // "abcdefghijklmnop.pdf".
    const int room = maxBytes - int(kept.toUtf8().size());
    while (!head.isEmpty() && int(head.toUtf8().size()) > room) {
        // A low surrogate at the end means the last character is a surrogate pair, so both units
        // are removed and the pair is never split.
        head.chop(head.size() >= 2 && head.back().isLowSurrogate() ? 2 : 1);
    }
    return head + kept;
}

bool IsUsableFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

QString ReserveUniqueFileName(const QString &folder, const QString &name, const QString &claimSuffix)
{
    // 255 bytes is the usual file-name limit. The suffix's bytes are reserved so that name +
    // suffix fits: a ".part" suffix leaves 250.
    const int room = 255 - int(claimSuffix.toUtf8().size());
    for (int n = 0; n < kMaxTries; ++n) {
        const QString candidate = FitFileName(numbered(name, n, true), room);
        // With a suffix, the bare name must also be free, so a completed download of that name is
        // never reused.
        if (!claimSuffix.isEmpty() && QFile::exists(QDir(folder).filePath(candidate)))
            continue;
        QFile file(QDir(folder).filePath(candidate + claimSuffix));
        // NewOnly fails when the file exists, so two claimants cannot both get the same candidate.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // Open failed while no file exists, so the failure is not a name clash, and higher numbers
        // would fail the same way.
        if (!file.exists())
            return QString(); // the folder does not take files
    }
    return QString();
}

QString PartFilePath(const QString &finalPath)
{
    return finalPath + kPartSuffix;
}

std::string TodayText()
{
    const QDate today = QDate::currentDate();
    // arg() adds no padding, so months and days below ten have one digit.
    return QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day()).toStdString();
}

} // namespace kelo
