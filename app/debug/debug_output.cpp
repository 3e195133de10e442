/*
 * Sends each debug line two ways: to the file logger at info or error level, and through the
 * written signal of one process-wide instance, so listeners get the same text and its error flag.
 * indented formats JSON values for those lines.
 */
#include "app/debug/debug_output.h"

#include "app/base/utils/file_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

DebugOutput& DebugOutput::instance() {
    // The instance is allocated once and never deleted, so the signal source stays valid for every
    // listener until the process ends.
    static DebugOutput* output = new DebugOutput(); // lives for the whole process
    return *output;
}

void DebugOutput::print(const QString& text) {
    fLogger().i(text);
    emit instance().written(text, false);
}

void DebugOutput::error(const QString& text) {
    fLogger().e(text);
    emit instance().written(text, true);
}

QString DebugOutput::indented(const QJsonValue& value) {
    QJsonDocument doc;
    // Objects and arrays are formatted below. A string scalar keeps its quotes: "a" becomes ["a"],
    // then "a" once the brackets are cut; the number 5 becomes 5.
    if (value.isObject())
        doc = QJsonDocument(value.toObject());
    else if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    else
        // A scalar: the one-element array's text without its brackets.
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    // Qt indents by four spaces; the pages' output uses two.
    const QStringList lines =
        QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).trimmed().split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        // Halving the leading spaces turns Qt's depth-2 indent of 8 spaces into 4, and the text
        // after the indent is kept unchanged.
        out << QString(spaces / 2, QLatin1Char(' ')) + line.mid(spaces);
    }
    return out.join(QLatin1Char('\n'));
}
