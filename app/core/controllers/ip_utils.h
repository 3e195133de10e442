#pragma once

#include <QString>
#include <QStringList>

// Tunnel address allocation. Addresses are IPv4 numbers; texts are dotted decimal, optionally
// followed by "/" and a prefix length.

// The four dotted pieces as 8-digit binary texts, concatenated ("" and "bad ip" on the debug
// output when the text does not have exactly four pieces). Anything after a "/" is ignored.
QString ipStrToBin(const QString& text);
// `ipStrToBin` read as a binary number; 0 for a bad text.
quint64 ipStrToInt(const QString& text);
// Left-pads to 32 digits and reads the four 8-digit slices as the dotted pieces.
QString ipBinToStr(const QString& bits);
QString ipIntToStr(quint64 n);

// The first address of `range` ("<base>/<prefix>") that is not in `excluded`; "" when the range is
// empty or full. The base is not masked: the scan starts at the base itself.
QString ipNext(const QString& range, const QStringList& excluded);
