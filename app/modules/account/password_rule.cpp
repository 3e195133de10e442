/*
 * Implements the password checks and the restore-text validation declared in the header. `check`
 * and `checkChange` first test for empty fields and then share one length-and-equality rule, while
 * `matches` feeds both texts to the header's `sameText` through a small view that answers UTF-16
 * code units. `RestoreText::validate` runs its tests in order and returns the translated text of
 * the first one that fails.
 */
#include "app/modules/account/password_rule.h"

#include "app/core/keys/bip39.h"
#include "app/core/languages/translations.h"

#include <QRegularExpression>

namespace PasswordRule {

namespace {
QString newPasswordRule(const QString& password, const QString& confirmation) {
    // Example: " abc12 " trims to 5 units and fails the length test, although all 7 are stored as
    // typed. Both bounds are inclusive, so 6 and 16 pass.
    const qsizetype length = password.trimmed().size();
    if (length < 6 || length > 16)
        return QStringLiteral("login_pwd_length_tip");
    if (password != confirmation)
        return QStringLiteral("login_pwd_inconsistent");
    return {};
}
} // namespace

QString check(const QString& password, const QString& confirmation) {
    if (password.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("login_security_hint");
    return newPasswordRule(password, confirmation);
}

// The old entry is judged before the new password, so a wrong old entry reports
// "login_password_error" even when the new fields would also fail.
QString checkChange(const QString& oldEntry, const QString& stored, const QString& newPassword,
                    const QString& confirmation) {
    if (oldEntry.isEmpty() || newPassword.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("login_security_hint");
    if (!matches(oldEntry, stored))
        return QStringLiteral("login_password_error");
    return newPasswordRule(newPassword, confirmation);
}

namespace {
// A text's UTF-16 code units for `sameText`.
struct Units {
    QStringView text;
    qsizetype size() const { return text.size(); }
    char16_t operator[](qsizetype i) const { return text[i].unicode(); }
};
} // namespace

bool matches(const QString& entry, const QString& stored) {
    return sameText(Units{entry}, Units{stored});
}

} // namespace PasswordRule

QString RestoreText::validate(const QString& text) {
    if (text.isEmpty())
        return Translations::text(QStringLiteral("login_mnemonic_empty"));
    // Only ASCII letters and the plain space pass. A tab or newline fails here, so the later split
    // on any white space only ever meets runs of spaces.
    for (const QChar c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && c != u' ')
            return Translations::text(QStringLiteral("login_mnemonic_char"));
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Skipping empty parts keeps leading, trailing or doubled spaces out of the count; for example
    // "  a  b " counts 2.
    const qsizetype count = text.split(spaces, Qt::SkipEmptyParts).size();
    if (count != 12 && count != 24)
        return Translations::text(QStringLiteral("login_mnemonic_count"));
    if (Bip39::check(Bip39::splitWords(text)) != Bip39::Check::Valid)
        return Translations::text(QStringLiteral("login_mnemonic_invalid"));
    return {};
}
