#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

// Where the developer pages write their results: the file log (info lines, errors as error lines).
// The pages never hand it a secret (private keys, the mnemonic, the master key, the engine auth key).
// Each line is also announced by `written`, so a test can read what a button wrote.
class DebugOutput : public QObject {
    Q_OBJECT
public:
    static DebugOutput& instance();

    static void print(const QString& text);
    static void error(const QString& text);
    // JSON indented by two spaces (objects and arrays), "null" for null or undefined.
    static QString indented(const QJsonValue& value);

Q_SIGNALS:
    void written(const QString& text, bool isError);

private:
    DebugOutput() = default;
};
