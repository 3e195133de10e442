#pragma once

#include <QTranslator>

// Answers every qsTr("<key>") of the views from the translation table of the current locale, so
// the QML engine's retranslation redraws every visible text when the language changes.
class KeyTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
