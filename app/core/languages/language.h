#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One language choice of the pickers and of the stored language.
struct Language {
    QString title;
    QString languageCode;
    std::optional<QString> countryCode;
    std::optional<QString> subTitle;
    std::optional<QString> flag;

    // The five keys in the order title, languageCode, countryCode, subTitle, flag; absent optional
    // fields are written as null.
    QJsonObject toJson() const;
    // The compact JSON text of `toJson`.
    QString toJsonText() const;
    // Reads a record; none when "title" or "languageCode" is missing or not a text.
    static std::optional<Language> fromJson(const QJsonObject& o);
    static std::optional<Language> fromJsonText(const QString& text);

    bool operator==(const Language&) const = default;
};

// The three choices of the language pickers, in order: follow the system ("default"), simplified
// Chinese, English. The first title is the current translation of "follow_system".
QList<Language> languageList();
