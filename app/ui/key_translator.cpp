/*
 * Looks up each source text in the Translations table, ignoring context, disambiguation and count;
 * a null text yields empty.
 */
#include "app/ui/key_translator.h"

#include "app/core/languages/translations.h"

QString KeyTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    if (!sourceText)
        return {};
    return Translations::text(QString::fromUtf8(sourceText));
}
