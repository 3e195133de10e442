#pragma once

// The QVariant value model of the shared wire format (korvex/codec/wire_format.h); used by the
// message and method codecs of the application's channel.

#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/standard_message_codec.h"
#include "korvex/codec/wire_format.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <cstdint>
#include <string_view>
#include <type_traits>

struct QtValueModel {
    using Value = QVariant;
    using List = QVariantList;
    using Map = CodecMap;

    static Value null() { return {}; }
    static Value boolean(bool v) { return v; }
    static Value int32(std::int32_t v) { return static_cast<int>(v); }
    static Value int64(std::int64_t v) { return static_cast<qlonglong>(v); }
    static Value float64(double v) { return v; }
    static Value string(std::string_view utf8);
    static Value bytes(const std::uint8_t* p, std::size_t n);
    template <typename T> static Value typedList(const std::uint8_t* littleEndian, std::size_t n) {
        // int64 lists read as QList<qint64>, whatever std::int64_t is called here.
        using Element = std::conditional_t<std::is_same_v<T, std::int64_t>, qint64, T>;
        QList<Element> list(static_cast<qsizetype>(n));
        korvex::codec::loadLittleEndian(list.data(), littleEndian, n);
        return QVariant::fromValue(list);
    }
    static List makeList(std::size_t n) {
        List l;
        l.reserve(static_cast<qsizetype>(n));
        return l;
    }
    static void append(List& l, Value&& v) { l.append(std::move(v)); }
    static Value finishList(List&& l) { return std::move(l); }
    static Map makeMap(std::size_t n) {
        Map m;
        m.reserve(static_cast<qsizetype>(n));
        return m;
    }
    static void insert(Map& m, Value&& k, Value&& v) { m.append({std::move(k), std::move(v)}); }
    // A map whose keys are all strings reads as QVariantMap, any other as CodecMap.
    static Value finishMap(Map&& pairs);

    static bool isString(const Value& v) { return v.typeId() == QMetaType::QString; }
    static bool isNull(const Value& v) { return !v.isValid(); }

    // Throws CodecError for a value of a type the format cannot carry.
    template <typename Buffer> static void write(korvex::codec::Writer<Buffer>& w, const QVariant& value);

private:
    template <typename Buffer, typename M>
    static void writeMap(korvex::codec::Writer<Buffer>& w, const M& map);
};

extern template void QtValueModel::write<QByteArray>(korvex::codec::Writer<QByteArray>&, const QVariant&);

namespace korvex {
// Runs a step of the shared codec and reports its failures as the application's CodecError.
template <typename F> auto qtCodecCall(F&& step) {
    try {
        return step();
    } catch (const codec::CodecFailure& e) {
        throw CodecError(QString::fromUtf8(e.what()));
    }
}
} // namespace korvex
