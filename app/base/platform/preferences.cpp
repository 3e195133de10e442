/*
 * Implements the typed reads over value() for every Preferences store, plus two stores: one in a
 * QVariantMap and one in an INI file through QSettings. The INI store prepares an owner-only
 * folder and file before opening, syncs after every change and records the first failure in
 * problem(); once problem() is non-empty no further sync runs, so later values live only in the
 * QSettings object.
 */
#include "app/base/platform/preferences.h"

#include "app/base/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// INI files keep every scalar as text; these readers accept both the typed and the text form.
std::optional<int> toInt(const QVariant& v) {
    // Any of these integer types converts; a text form must parse whole: "42" gives 42, "4x" gives
    // none.
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt)
        return v.toInt();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int n = v.toString().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<bool> toBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Only the exact texts match: "True" or "1" gives none.
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> Preferences::getString(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    // No conversion: an int stored under the key reads as none here.
    if (v->typeId() == QMetaType::QString)
        return v->toString();
    return std::nullopt;
}

std::optional<int> Preferences::getInt(const QString& key) const {
    const auto v = value(key);
    return v ? toInt(*v) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const auto v = value(key);
    return v ? toBool(*v) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    if (v->typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v->toList()) {
            // One non-text item makes the whole list none rather than a partial list.
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out << item.toString();
        }
        return out;
    }
    // An INI file reads a one-element list back as a plain text.
    if (v->typeId() == QMetaType::QString)
        return QStringList{v->toString()};
    return std::nullopt;
}

std::optional<QVariant> MemoryPreferences::value(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferences::setValue(const QString& key, const QVariant& value) {
    m_values.insert(key, value);
}

bool MemoryPreferences::remove(const QString& key) {
    // Always true: removing an absent key is not a failure.
    m_values.remove(key);
    return true;
}

bool MemoryPreferences::clear() {
    m_values.clear();
    return true;
}

QStringList MemoryPreferences::keys() const {
    return m_values.keys();
}

struct SettingsPreferences::Impl {
    Impl(const QString& path, QString why) : settings(path, QSettings::IniFormat), problem(std::move(why)) {}

    // Writes the file; it already exists owner-only, so the settings' own rewrite (a new file
    // renamed over it) takes the same mode.
    void sync() {
        // A store that could not prepare its file, or already failed a write, never tries to write
        // again.
        if (!problem.isEmpty())
            return;
        settings.sync();
        if (settings.status() != QSettings::NoError)
            problem = QStringLiteral("cannot write %1").arg(settings.fileName());
    }

    QSettings settings;
    QString problem;
};

namespace {
QString prepareFile(const QString& filePath) {
    // The folder first; the file is made only when the folder succeeded, and an empty text means
    // both are usable.
    QString why = makePrivateFolder(QFileInfo(filePath).path());
    if (why.isEmpty())
        why = makePrivateFile(filePath);
    return why;
}
} // namespace

SettingsPreferences::SettingsPreferences(const QString& filePath)
    : d(std::make_unique<Impl>(filePath, prepareFile(filePath))) {
    // An early sync lets a write failure show in problem() before any value is set.
    d->sync();
}

SettingsPreferences::~SettingsPreferences() {
    // Flushes whatever QSettings still holds on destruction, under the same problem rule.
    d->sync();
}

std::optional<QVariant> SettingsPreferences::value(const QString& key) const {
    // Checked first so an absent key is none, not an empty QVariant.
    if (!d->settings.contains(key))
        return std::nullopt;
    return d->settings.value(key);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value) {
    d->settings.setValue(key, value);
    d->sync();
}

bool SettingsPreferences::remove(const QString& key) {
    d->settings.remove(key);
    d->sync();
    return d->settings.status() == QSettings::NoError;
}

bool SettingsPreferences::clear() {
    d->settings.clear();
    d->sync();
    return d->settings.status() == QSettings::NoError;
}

QStringList SettingsPreferences::keys() const {
    return d->settings.allKeys();
}

QString SettingsPreferences::filePath() const {
    return d->settings.fileName();
}

QString SettingsPreferences::problem() const {
    return d->problem;
}
