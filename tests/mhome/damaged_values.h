#pragma once

// The damaged stored values that the start of both home screens must survive (the phone's and the
// desktop's home tests share them): each row stores a value that cannot be read in place of the
// pinned services, the device list or the own record.

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"

#include <QTest>

// The rows: "key" (the stored key), "damaged" (the value), "what" (its name in the log line).
inline void addDamagedStoredValueRows() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("damaged");
    QTest::addColumn<QString>("what");
    QTest::newRow("pinned services") << StorageKeys::homeServices << QVariant("[{\"id\": 1,")
                                     << "pinned services";
    QTest::newRow("device list") << StorageKeys::deviceList << QVariant(QStringList{"{\"name\": 3}"})
                                 << "device list";
    QTest::newRow("own record") << StorageKeys::deviceInfo << QVariant("[1, 2]") << "device record";
}

struct DamagedValue {
    QString key;
    QVariant damaged;
    QString warning; // the start of the log line that drops it
};

// Stores the current row's damaged value.
inline DamagedValue storeDamagedValue() {
    QFETCH(QString, key);
    QFETCH(QVariant, damaged);
    QFETCH(QString, what);
    Platform::preferences().setValue(key, damaged);
    return {key, damaged, QStringLiteral("W home: dropped the damaged stored ") + what};
}
