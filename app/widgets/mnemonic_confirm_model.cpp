/*
 * Backs the mnemonic confirmation screen. setWords stores the words and fixes a shuffled copy
 * once. pick appends the word of a shuffled chip to the selection, and removeAt takes an entry
 * out. usedUp recomputes from the selection alone which chips are spent. The random source is one
 * function shared by every model; when it is empty, shuffle uses Qt's global generator.
 */
#include "app/widgets/mnemonic_confirm_model.h"

#include <QHash>
#include <QRandomGenerator>

namespace {
MnemonicConfirmModel::RandomIndex& randomSource() {
    static MnemonicConfirmModel::RandomIndex source;
    return source;
}
} // namespace

MnemonicConfirmModel::MnemonicConfirmModel(QObject* parent) : QObject(parent) {}

void MnemonicConfirmModel::setRandomSource(RandomIndex random) {
    randomSource() = std::move(random);
}

QStringList MnemonicConfirmModel::shuffle(QStringList words, const RandomIndex& random) {
    for (qsizetype i = words.size() - 1; i > 0; --i) {
        // j lies in [0, i]. For three words, i = 2 draws from 0..2 and then i = 1 draws from 0..1.
        const int j = random ? random(int(i + 1)) : QRandomGenerator::global()->bounded(int(i + 1));
        words.swapItemsAt(i, j);
    }
    return words;
}

void MnemonicConfirmModel::setWords(const QStringList& words) {
    if (words == m_words)
        return;
    m_words = words;
    // An empty list leaves the shuffle empty, so the next non-empty list is shuffled. Later lists
    // keep the old order.
    if (m_shuffled.isEmpty())
        m_shuffled = shuffle(words, randomSource());
    emit wordsChanged();
    emit selectionChanged();
}

// Example: shuffled [b, a, b] with selection [b] gives counts b = 1, so the flags are [true,
// false, false].
QList<bool> MnemonicConfirmModel::usedUp() const {
    QHash<QString, int> counts;
    for (const QString& w : m_selection)
        ++counts[w];
    QHash<QString, int> seen;
    QList<bool> out;
    out.reserve(m_shuffled.size());
    for (const QString& w : m_shuffled) {
        const int rank = seen[w]++;
        out << (rank < counts.value(w));
    }
    return out;
}

QVariantList MnemonicConfirmModel::usedUpVariant() const {
    QVariantList out;
    for (bool b : usedUp())
        out << b;
    return out;
}

bool MnemonicConfirmModel::showInvalidOrderError() const {
    return m_selection.size() == m_words.size() && m_selection != m_words;
}

bool MnemonicConfirmModel::pick(int position) {
    if (position < 0 || position >= m_shuffled.size() || usedUp().at(position))
        return false;
    m_selection << m_shuffled.at(position);
    emit selectionChanged();
    emit selectionEdited(m_selection);
    return true;
}

bool MnemonicConfirmModel::removeAt(int position) {
    if (position < 0 || position >= m_selection.size())
        return false;
    m_selection.removeAt(position);
    emit selectionChanged();
    emit selectionEdited(m_selection);
    return true;
}
