#pragma once

#include "app/data/Staff.h"
#include "device/model/UserInfo.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace app {

// A staff member proposed for a terminal user that no staff member is linked
// to yet; the user links them, nothing here does.
struct LinkSuggestion {
    int uid = 0;
    int64_t staffId = 0;
    QString staffName;
    double score = 0; // nameMatchScore of the two names

    friend bool operator==(const LinkSuggestion&, const LinkSuggestion&) = default;
};

// The lowest score that is proposed. Two names of two words each where one
// word is the same and the other is an initial of it score 0.875; a third
// word on one side only lowers an otherwise equal pair of names to 0.8; one
// word in common out of two on each side is 0.5.
inline constexpr double kLinkSuggestionThreshold = 0.75;

// The words of a name as compared: decomposed (NFKD) with the combining marks
// dropped, case-folded, split at anything that is not a letter or a digit
// (apostrophes are dropped without a split: "O'Brien" is "obrien"), and a few
// letters that do not decompose written plainly (ß ss, ø o, ł l, đ d, æ ae,
// œ oe, ı i). "J. Álvarez-Núñez" gives "j", "alvarez", "nunez".
std::vector<QString> nameWords(const QString& name);

// How well two names match, in [0, 1], whatever their word order. Words are
// paired one to one: first equal words (weight 1), then a one-letter word
// with a word that starts with that letter (weight 0.75). The score is twice
// the pairs' weight over the number of words of both names, so unpaired words
// on either side lower it. Names with no equal word of two letters or more in
// common score 0 ("J. A." never matches "José Alvarez" on initials alone), as
// does an empty name.
double nameMatchScore(const QString& a, const QString& b);

// For each terminal user with a uid that no staff member's biometric employee
// id equals, the staff member whose name matches the user's name best, when
// that score is at least kLinkSuggestionThreshold. Never proposed:
// - a staff member who is linked already (has a biometric employee id), or has
//   no id or no name;
// - anyone for a user without a name, or whose best score two or more staff
//   members share;
// - a staff member that is the best for several users goes to the user with
//   the highest score; when that score is shared, to none of them. A user who
//   loses a staff member this way gets no proposal (not the next best), so
//   every proposal is both sides' first choice.
// In the order of `users`. The names' words are worked out once, and each
// user is scored only against the staff members sharing a word with them, so
// thousands of users against thousands of staff members take milliseconds.
std::vector<LinkSuggestion> suggestLinks(const std::vector<device::UserInfo>& users,
                                         const std::vector<Staff>& staffs);

} // namespace app
