#pragma once

#include "korvex/models/ordered_json.h"

#include <QString>
#include <QStringList>

// The messages of the Qiv registry and the Vrek data contract, with their keys in the contracts'
// order. A node hash travels as the JSON array of its bytes; a bad hex text throws KeyError.
namespace ContractMessages {

OrderedJson nodeBytes(const QString& nodeHex);

// {"get_nodehash": {"name"}}
OrderedJson getNodehash(const QString& name);
// {"get_text_datas": {"node", "keys"}}
OrderedJson getTextDatas(const QString& nodeHex, const QStringList& keys);
// {"get_keys": {"node", "page", "limit"}}
OrderedJson getKeys(const QString& nodeHex, int page, int limit);
// {"set_text_datas": {"node", "values": [[key, value], ...]}}, the pairs in the object's order.
OrderedJson setTextDatas(const QString& nodeHex, const OrderedJson& values);
// {"delete_text_datas": {"node", "keys"}}
OrderedJson deleteTextDatas(const QString& nodeHex, const QStringList& keys);

} // namespace ContractMessages
