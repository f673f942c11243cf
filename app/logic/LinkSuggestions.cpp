/*
 * Proposes which unlinked staff member a terminal user may be, judging by names alone. nameWords
 * folds a name into plain lower-case words, a Vocabulary numbers them so that score compares
 * integers, and suggestLinks runs this over both lists. Word numbers can be compared only within
 * one Vocabulary. Doubt on either side, such as two equally good candidates or two equally good
 * users, leaves the pair out.
 */
#include "LinkSuggestions.h"

#include <QHash>
#include <unordered_set>

namespace app {
namespace {

// Names longer than this many words are compared on their first ones.
constexpr std::size_t kMaxWords = 32;

// A lone letter matching a word's first letter counts three quarters of an equal word.
// kEqualWeight must stay even, since score halves it as an integer.
constexpr int kEqualWeight = 4;
constexpr int kInitialWeight = 3;

// Letters that decomposition leaves as they are, written as a person
// typing on a terminal's keypad would.
bool appendPlain(QString& word, QChar c) {
    // Only lower-case forms are listed, because nameWords folds case before calling this.
    switch (c.unicode()) {
    case u'ß':
        word += QLatin1String("ss");
        return true;
    case u'ø':
        word += u'o';
        return true;
    case u'ł':
        word += u'l';
        return true;
    case u'đ':
        word += u'd';
        return true;
    case u'æ':
        word += QLatin1String("ae");
        return true;
    case u'œ':
        word += QLatin1String("oe");
        return true;
    case u'ı':
        word += u'i';
        return true;
    default:
        return false;
    }
}

// A word as the comparison sees it: its number in the vocabulary, its first
// letter, and whether it is a lone letter (an initial).
struct Word {
    uint32_t id = 0;
    char16_t first = 0;
    bool initial = false;
};
using Words = std::vector<Word>;

class Vocabulary {
public:
    Words words(const QString& name) {
        Words result;
        for (const QString& text : nameWords(name)) {
            if (result.size() == kMaxWords) {
                break;
            }
            auto it = m_ids.constFind(text);
            if (it == m_ids.constEnd()) {
                // The size before the insertion is the next number, so numbers run 0, 1, 2 without
                // gaps and can index a vector.
                it = m_ids.insert(text, static_cast<uint32_t>(m_ids.size()));
            }
            result.push_back({it.value(), text.front().unicode(), text.size() == 1});
        }
        return result;
    }
    std::size_t size() const { return static_cast<std::size_t>(m_ids.size()); }

private:
    QHash<QString, uint32_t> m_ids;
};

// Rates two names from 0 to 1 by the weight of their matched words over the highest weight
// possible for two names of their average length. "Anna B" and "Anna Berg" get 4 for the equal
// word and 3 for the initial, divided by 2 * (2 + 2): 7 / 8 = 0.875.
double score(const Words& a, const Words& b) {
    if (a.empty() || b.empty()) {
        return 0;
    }
    // One bit per word; Vocabulary::words stops at 32 words, so the shifts stay within the masks.
    uint32_t usedA = 0;
    uint32_t usedB = 0;
    int weight = 0;
    bool wholeWordInCommon = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            // A word of b can be used once: "Anna Anna" against "Anna" weighs 4, not 8.
            if (!(usedB & (1u << j)) && a[i].id == b[j].id) {
                usedA |= 1u << i;
                usedB |= 1u << j;
                weight += kEqualWeight;
                wholeWordInCommon = wholeWordInCommon || !a[i].initial;
                break;
            }
        }
    }
    // Equal initials alone prove too little. suggestLinks also relies on this rule when it skips
    // pairs without a shared whole word.
    if (!wholeWordInCommon) {
        return 0;
    }
    // Initials come only after all equal words are paired; otherwise the "B" of "B Berg" could use
    // up the other name's "Berg".
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (usedA & (1u << i)) {
            continue;
        }
        for (std::size_t j = 0; j < b.size(); ++j) {
            // The differing flags mean one side is a lone letter and the other a longer word, so
            // two different full words never match by first letter.
            if (!(usedB & (1u << j)) && a[i].initial != b[j].initial && a[i].first == b[j].first) {
                usedB |= 1u << j;
                weight += kInitialWeight;
                break;
            }
        }
    }
    // Both sides are exact integers, so equal ratios give equal scores and
    // ties compare exactly.
    return double(weight) / double(kEqualWeight / 2 * (a.size() + b.size()));
}

// A staff member who may be proposed.
struct Candidate {
    // Points into the caller's staff list, which must stay unchanged while candidates are in use.
    const Staff* staff;
    Words words;
};

} // namespace

// Splits a name into comparable words: "José O'Neil-Smith" gives "jose", "oneil", "smith".
// Compatibility decomposition separates the accent from its letter, so it can be dropped. No empty
// word is returned, which lets Vocabulary::words read the first letter unchecked.
std::vector<QString> nameWords(const QString& name) {
    const QString decomposed = name.normalized(QString::NormalizationForm_KD).toCaseFolded();
    std::vector<QString> words;
    QString word;
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        // Marks and apostrophes are skipped without ending the word, unlike blanks and hyphens.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing || c == u'\'' || c == u'\u2019') {
            continue;
        }
        if (appendPlain(word, c)) {
            continue;
        }
        // Characters beyond 16 bits arrive as two surrogates, which are not letters by themselves;
        // keeping them avoids splitting the word there.
        if (c.isLetterOrNumber() || c.isSurrogate()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.isEmpty()) {
        words.push_back(std::move(word));
    }
    return words;
}

double nameMatchScore(const QString& a, const QString& b) {
    Vocabulary vocabulary;
    const Words wordsA = vocabulary.words(a);
    return score(wordsA, vocabulary.words(b));
}

std::vector<LinkSuggestion> suggestLinks(const std::vector<device::UserInfo>& users,
                                         const std::vector<Staff>& staffs) {
    Vocabulary vocabulary;
    std::unordered_set<int64_t> linked;
    std::vector<Candidate> candidates;
    for (const Staff& staff : staffs) {
        // A staff member with a biometric id is not a candidate, and that id rules out the
        // terminal user holding it.
        if (staff.biometricEmployeeId) {
            linked.insert(*staff.biometricEmployeeId);
        } else if (staff.id && staff.name) {
            Words words = vocabulary.words(QString::fromStdString(*staff.name));
            if (!words.empty()) {
                candidates.push_back({&staff, std::move(words)});
            }
        }
    }

    // The candidates by each whole word of their names: a user is scored only
    // against those sharing a whole word with them, as no one else can score.
    std::vector<std::vector<uint32_t>> byWord(vocabulary.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        for (const Word& word : candidates[c].words) {
            if (!word.initial) {
                byWord[word.id].push_back(static_cast<uint32_t>(c));
            }
        }
    }

    struct Proposal {
        std::size_t user;
        uint32_t candidate;
        double score;
    };
    std::vector<Proposal> proposals;
    // The last user each candidate was scored for, with SIZE_MAX for none. Without it a candidate
    // sharing two words with a user would be scored twice and tie with itself.
    std::vector<std::size_t> seenBy(candidates.size(), SIZE_MAX);
    for (std::size_t u = 0; u < users.size(); ++u) {
        const device::UserInfo& user = users[u];
        if (!user.uid || linked.contains(*user.uid) || !user.name) {
            continue;
        }
        const Words words = vocabulary.words(*user.name);
        double best = 0;
        uint32_t bestCandidate = 0;
        int atBest = 0;
        for (const Word& word : words) {
            // User names add words to the vocabulary after byWord was sized; such a word occurs in
            // no candidate's name, and its number would lie past the end.
            if (word.initial || word.id >= byWord.size()) {
                continue;
            }
            for (const uint32_t c : byWord[word.id]) {
                if (seenBy[c] == u) {
                    continue;
                }
                seenBy[c] = u;
                const double s = score(words, candidates[c].words);
                if (s > best) {
                    best = s;
                    bestCandidate = c;
                    atBest = 1;
                } else if (s == best) {
                    ++atBest;
                }
            }
        }
        // Two staff members named "Anna Berg" both score 1 for a user of that name, so atBest is 2
        // and nothing is proposed.
        if (atBest == 1 && best >= kLinkSuggestionThreshold) {
            proposals.push_back({u, bestCandidate, best});
        }
    }

    // Each candidate goes to the one user that wants it most, if there is one.
    std::vector<double> topScore(candidates.size(), 0);
    std::vector<int> atTop(candidates.size(), 0);
    for (const Proposal& p : proposals) {
        if (p.score > topScore[p.candidate]) {
            topScore[p.candidate] = p.score;
            atTop[p.candidate] = 1;
        } else if (p.score == topScore[p.candidate]) {
            ++atTop[p.candidate];
        }
    }
    std::vector<LinkSuggestion> result;
    for (const Proposal& p : proposals) {
        // If users score 0.875 and 1 for one candidate, the second gets it; the first is not
        // offered its next best. Two users at 1 leave the candidate unassigned.
        if (p.score == topScore[p.candidate] && atTop[p.candidate] == 1) {
            const Staff& staff = *candidates[p.candidate].staff;
            // The optionals were all checked earlier: the uid when its user was scored, the id and
            // name when the candidate was admitted.
            result.push_back({*users[p.user].uid, *staff.id, QString::fromStdString(*staff.name), p.score});
        }
    }
    return result;
}

} // namespace app
