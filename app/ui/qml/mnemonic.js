.pragma library

// The style record of a word chip: any field may be absent; `mergeWith` lets each present field
// of `other` win.
function defaults(theme) {
    return { borderColor: "transparent", borderWidth: 0, borderRadius: 10, isDotted: false,
             splashColor: theme ? theme.accentColor : "#6F7DFF" }
}

function mergeWith(base, other) {
    if (!other)
        return base
    var out = {}
    for (var k in base)
        out[k] = base[k]
    for (var j in other)
        if (other[j] !== undefined && other[j] !== null)
            out[j] = other[j]
    return out
}

// A copy of `words` in random order (unseeded).
function shuffle(words) {
    var out = words.slice()
    for (var i = out.length - 1; i > 0; --i) {
        var j = Math.floor(Math.random() * (i + 1))
        var t = out[i]; out[i] = out[j]; out[j] = t
    }
    return out
}

// For each chip of `shuffled`, whether the selection has already spent its word: of the chips
// carrying the same word, the first n in shuffled order are used up, n = that word's count in the
// selection.
function usedUp(shuffled, selection) {
    var counts = {}
    for (var i = 0; i < selection.length; ++i)
        counts[selection[i]] = (counts[selection[i]] || 0) + 1
    var seen = {}
    var out = []
    for (var c = 0; c < shuffled.length; ++c) {
        var w = shuffled[c]
        var rank = seen[w] || 0
        seen[w] = rank + 1
        out.push(rank < (counts[w] || 0))
    }
    return out
}

// The selection is complete and differs from the words in content or order.
function invalidOrder(words, selection) {
    if (selection.length !== words.length)
        return false
    for (var i = 0; i < words.length; ++i)
        if (words[i] !== selection[i])
            return true
    return false
}

function without(list, position) {
    var out = list.slice()
    out.splice(position, 1)
    return out
}

function with_(list, word) {
    var out = list.slice()
    out.push(word)
    return out
}
