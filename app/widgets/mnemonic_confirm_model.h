#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The rules of the mnemonic confirmation: the words are shuffled once (the first time they are
// set), the user picks shuffled chips into the selection and removes entries from it by position.
// Of the chips that carry the same word, the first n in shuffled order are used up, n being how
// often that word occurs in the selection; a used-up chip cannot be picked. The wrong-order line
// shows when the selection is complete but differs from the words in content or order.
class MnemonicConfirmModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList words READ words WRITE setWords NOTIFY wordsChanged)
    Q_PROPERTY(QStringList shuffledWords READ shuffledWords NOTIFY wordsChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    // One bool per shuffled chip.
    Q_PROPERTY(QVariantList usedUp READ usedUpVariant NOTIFY selectionChanged)
    Q_PROPERTY(bool showInvalidOrderError READ showInvalidOrderError NOTIFY selectionChanged)
public:
    // Answers a random index in [0, bound); the default is the system's unseeded generator.
    using RandomIndex = std::function<int(int bound)>;

    explicit MnemonicConfirmModel(QObject* parent = nullptr);

    QStringList words() const { return m_words; }
    // The first non-empty list fixes the shuffled order for the life of the model.
    void setWords(const QStringList& words);
    QStringList shuffledWords() const { return m_shuffled; }
    QStringList selection() const { return m_selection; }
    QList<bool> usedUp() const;
    bool showInvalidOrderError() const;

    // Appends the word of the shuffled chip at `position`; a used-up chip or a position outside the
    // chips changes nothing. Answers whether the selection changed.
    Q_INVOKABLE bool pick(int position);
    // Removes the selection entry at `position`. Answers whether the selection changed.
    Q_INVOKABLE bool removeAt(int position);

    // The shuffled order of `words` with the given random source (Fisher-Yates).
    static QStringList shuffle(QStringList words, const RandomIndex& random);
    static void setRandomSource(RandomIndex random);

Q_SIGNALS:
    void wordsChanged();
    void selectionChanged();
    // Every change of the selection, with a fresh copy of it.
    void selectionEdited(const QStringList& selection);

private:
    QVariantList usedUpVariant() const;

    QStringList m_words;
    QStringList m_shuffled;
    QStringList m_selection;
};
