#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The translation table: every key with its Chinese ("zh_CN") and English ("en_US") text, in table
// order. Both locales hold exactly the same keys in the same order.
namespace I18nTranslations {

struct Entry {
    const char* key;
    const char* zhCN;
    const char* enUS;
};

// The locale names of the table, in this order: "zh_CN", "en_US".
QStringList locales();
// Every key in table order.
const QList<Entry>& entries();
QStringList keys();
// The text of `key` in the table of `locale` (exact locale name); a null QString when either the
// locale or the key is not in the table.
QString text(const QString& locale, const QString& key);
bool hasLocale(const QString& locale);

} // namespace I18nTranslations
