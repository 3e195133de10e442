/*
 * Parses, prints and orders non-negative decimal amounts kept as digit strings. parse strips
 * leading integer zeros and trailing fraction zeros, so texts of the same value give equal
 * members, which the defaulted == and operator<=> rely on.
 */
#include "decimal.h"

#include <stdexcept>
#include <string>

std::optional<Decimal> Decimal::parse(const QString& text) {
    if (text.isEmpty() || text.size() > 200)
        return std::nullopt;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? text : text.left(point);
    const QString fracPart = point < 0 ? QString() : text.mid(point + 1);
    // A leading point (".5") gives none; a trailing point ("1.") leaves an empty fraction and is
    // accepted.
    if (intPart.isEmpty())
        return std::nullopt;
    auto allDigits = [](const QString& s) {
        for (QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    };
    if (!allDigits(intPart) || !allDigits(fracPart))
        return std::nullopt;
    Decimal d;
    qsizetype firstNonZero = 0;
    // Stops one digit before the end so an all-zero part keeps one "0": "007.500" gives "7" and
    // "5", "000" gives "0".
    while (firstNonZero < intPart.size() - 1 && intPart.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    d.m_int = intPart.mid(firstNonZero);
    qsizetype fracEnd = fracPart.size();
    while (fracEnd > 0 && fracPart.at(fracEnd - 1) == QLatin1Char('0'))
        --fracEnd;
    d.m_frac = fracPart.left(fracEnd);
    return d;
}

Decimal Decimal::fromText(const QString& text) {
    const auto d = parse(text);
    if (!d)
        throw std::invalid_argument("not a decimal amount (" + std::to_string(text.size()) + " characters)");
    return *d;
}

QString Decimal::toString() const {
    return m_frac.isEmpty() ? m_int : m_int + QLatin1Char('.') + m_frac;
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    // With no leading zeros, a longer integer part is the larger number; equal lengths compare as
    // text, which for digits matches numeric order.
    if (m_int.size() != other.m_int.size())
        return m_int.size() <=> other.m_int.size();
    if (const int c = m_int.compare(other.m_int); c != 0)
        return c <=> 0;
    // Fractions compare digit by digit; a missing digit counts as zero.
    const qsizetype n = std::max(m_frac.size(), other.m_frac.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar a = i < m_frac.size() ? m_frac.at(i) : QLatin1Char('0');
        const QChar b = i < other.m_frac.size() ? other.m_frac.at(i) : QLatin1Char('0');
        if (a != b)
            return a.unicode() <=> b.unicode();
    }
    return std::strong_ordering::equal;
}
