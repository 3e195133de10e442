/*
 * Builds the JSON query and execute messages for the name registry and the data contract. Each
 * message is a single-key object naming the operation, around an inner object whose node hash is
 * turned from hex into an array of byte integers.
 */
#include "contract_messages.h"

#include "app/core/keys/encoding.h"

namespace ContractMessages {
namespace {

OrderedJson wrap(const char* name, const OrderedJson& inner) {
    OrderedJson j = OrderedJson::object();
    j.insert(QString::fromLatin1(name), inner);
    return j;
}

OrderedJson withNode(const QString& nodeHex) {
    OrderedJson inner = OrderedJson::object();
    inner.insert("node", nodeBytes(nodeHex));
    return inner;
}

} // namespace

OrderedJson nodeBytes(const QString& nodeHex) {
    const QByteArray bytes = Encoding::fromHex(nodeHex, "node hash");
    OrderedJson list = OrderedJson::array();
    // Bytes are cast through unsigned char, so each value stays in 0-255: a hex "ff" gives 255,
    // not -1.
    for (char b : bytes)
        list.append(int(static_cast<unsigned char>(b)));
    return list;
}

OrderedJson getNodehash(const QString& name) {
    OrderedJson inner = OrderedJson::object();
    inner.insert("name", name);
    return wrap("get_nodehash", inner);
}

OrderedJson getTextDatas(const QString& nodeHex, const QStringList& keys) {
    // A bad hex node throws here, before the keys are added.
    OrderedJson inner = withNode(nodeHex);
    inner.insert("keys", OrderedJson::fromStringList(keys));
    return wrap("get_text_datas", inner);
}

OrderedJson getKeys(const QString& nodeHex, int page, int limit) {
    OrderedJson inner = withNode(nodeHex);
    inner.insert("page", page);
    inner.insert("limit", limit);
    return wrap("get_keys", inner);
}

OrderedJson setTextDatas(const QString& nodeHex, const OrderedJson& values) {
    OrderedJson pairs = OrderedJson::array();
    // Each key of the object becomes a two-element array, in the object's key order; for example
    // {"a":"1"} gives [["a","1"]].
    for (const QString& key : values.keys()) {
        OrderedJson pair = OrderedJson::array();
        pair.append(key);
        pair.append(values.value(key));
        pairs.append(pair);
    }
    OrderedJson inner = withNode(nodeHex);
    inner.insert("values", pairs);
    return wrap("set_text_datas", inner);
}

OrderedJson deleteTextDatas(const QString& nodeHex, const QStringList& keys) {
    OrderedJson inner = withNode(nodeHex);
    inner.insert("keys", OrderedJson::fromStringList(keys));
    return wrap("delete_text_datas", inner);
}

} // namespace ContractMessages
