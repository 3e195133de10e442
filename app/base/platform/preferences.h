#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The platform's plain preference store: one flat key space of texts, ints, bools and text lists.
// Reads and writes are immediate (the store keeps its values in memory and persists them itself).
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // Answers whether the store accepted the removal (an absent key counts as removed).
    virtual bool remove(const QString& key) = 0;
    // Removes every key.
    virtual bool clear() = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }

    // Typed reads: none when the key is absent or holds a value of another kind.
    std::optional<QString> getString(const QString& key) const;
    std::optional<int> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& v) { setValue(key, v); }
    void setInt(const QString& key, int v) { setValue(key, v); }
    void setBool(const QString& key, bool v) { setValue(key, v); }
    void setStringList(const QString& key, const QStringList& v) { setValue(key, v); }
};

// Preferences kept in memory only (tests, and a store that must not persist).
class MemoryPreferences : public Preferences {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    bool clear() override;
    QStringList keys() const override;

private:
    QVariantMap m_values;
};

// Preferences persisted as an INI file (the application's settings file on every desktop system).
// The file holds the engine's auth key: its folder is created owner-only (0700) and the file itself
// owner-only (0600) from the moment it exists. A path that cannot hold the file (it is a folder, or
// its folder is a file) keeps the values in memory only and says why in `problem()`.
class SettingsPreferences : public Preferences {
public:
    explicit SettingsPreferences(const QString& filePath);
    ~SettingsPreferences() override;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    bool clear() override;
    QStringList keys() const override;

    QString filePath() const;
    // Why nothing can be saved, or empty when the file is usable.
    QString problem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
