#include "app/base/platform/preferences_recovery.h"

#include "app/base/platform/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace PreferencesRecovery {

QString inspect(const QString& path) {
    const QFileInfo info(path);
    // A missing path, or one that is no file (the preferences report that themselves).
    if (!info.exists() || !info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
    if (bytes.isEmpty())
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QStringLiteral("the file is not text");
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t')
            return QStringLiteral("the file is not text");
    // The settings write one entry per line (line breaks inside values are escaped): a section
    // "[name]", a comment, or "key=value". Anything else is a line cut short or foreign bytes.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const bool fits = line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
                          line.startsWith(QLatin1Char('#')) ||
                          (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) ||
                          (!line.startsWith(QLatin1Char('[')) && line.indexOf(QLatin1Char('=')) > 0);
        if (!fits)
            return QStringLiteral("line %1 is not in the settings format").arg(i + 1);
    }
    return {};
}

QString asideName(const QString& path, const QDateTime& at) {
    const QString base =
        path + QStringLiteral(".unreadable-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString markerPath(const QString& path) {
    return path + QStringLiteral(".reset-pending");
}

bool markPending(const QString& path) {
    return makePrivateFile(markerPath(path)).isEmpty();
}

void finish(const QString& path) {
    QFile::remove(markerPath(path));
}

Finding recover(const QString& path, const QDateTime& now) {
    Finding found;
    found.pending = QFileInfo::exists(markerPath(path));
    found.unreadable = inspect(path);
    if (found.unreadable.isEmpty())
        return found;
    // The marker first: a stop between the two steps leaves a marker beside a file still to move.
    markPending(path);
    found.pending = true;
    const QString aside = asideName(path, now);
    if (QFile::rename(path, aside)) {
        QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        found.keptAs = aside;
    }
    return found;
}

} // namespace PreferencesRecovery
