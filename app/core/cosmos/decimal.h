#pragma once

#include <QString>

#include <compare>
#include <optional>

// An exact non-negative decimal number (a coin amount): digits before and after the point kept as
// text, never as binary floating point. Canonical text: no leading zeros in the integer part
// ("0" when it is zero), no trailing zeros after the point, no point without decimals.
class Decimal {
public:
    Decimal() = default; // zero

    // Digits with an optional single point and optional fraction ("10000", "0.25", "1."); a sign,
    // an exponent, blanks or any other character give none.
    static std::optional<Decimal> parse(const QString& text);
    // Like parse, throwing std::invalid_argument with the text's length (never its content).
    static Decimal fromText(const QString& text);

    QString toString() const;
    bool isZero() const { return m_int == QLatin1String("0") && m_frac.isEmpty(); }

    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const = default;

private:
    QString m_int = QStringLiteral("0"); // canonical integer digits
    QString m_frac;                      // fraction digits without trailing zeros
};
