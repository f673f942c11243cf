/*
 * Checks how users of the terminal are matched to staff by name: first the score of two names,
 * then the choice of links made from a list of each. Small builders make users and staff whose ids
 * and names may be absent, and suggestions are reduced to pairs of uid and staff id for
 * comparison. The choice is cautious: a tie on either side, a weak score or an existing link
 * yields no suggestion.
 */
#include "app/logic/LinkSuggestions.h"

#include <gtest/gtest.h>

using app::LinkSuggestion;
using app::Staff;
using device::UserInfo;

namespace {

// An absent name leaves u.name as UserInfo sets it, which keeps that case apart from an empty
// name.
UserInfo user(std::optional<int> uid, std::optional<const char*> name) {
    UserInfo u;
    u.uid = uid;
    if (name) {
        u.name = QString::fromUtf8(*name);
    }
    return u;
}

// A biometricEmployeeId marks the staff member as already linked to the user with that uid; by
// default the member is free to be proposed.
Staff staff(std::optional<int64_t> id, std::optional<const char*> name,
            std::optional<int64_t> biometricEmployeeId = std::nullopt) {
    return {id, name ? std::optional<std::string>(*name) : std::nullopt, biometricEmployeeId};
}

// (uid, staff id) of each suggestion, in order.
std::vector<std::pair<int, int64_t>> links(const std::vector<LinkSuggestion>& suggestions) {
    std::vector<std::pair<int, int64_t>> out;
    for (const auto& s : suggestions) {
        out.emplace_back(s.uid, s.staffId);
    }
    return out;
}

TEST(NameMatchScore, ForgivesCaseAccentsOrderAndInitials) {
    struct Case {
        const char* a;
        const char* b;
        double score;
    };
    // The scores fit twice the matched words divided by the words of both names, with an initial
    // worth 0.75 of a word. "J. Álvarez" against "José Alvarez" gives 2 * (0.75 + 1) / 4 = 0.875,
    // and three words against two with two matches give 4 / 5 = 0.8. Initials alone score 0, so
    // "J. A." matches nobody. A hyphen separates words, while an apostrophe is dropped and joins
    // its parts.
    const Case cases[] = {
        {"Zoë Müller", "ZOE MULLER", 1.0},
        {"Muller Zoe", "Zoë Müller", 1.0},
        {"Ana García-López", "ana garcia lopez", 1.0},
        {"Seán O'Brien", "OBRIEN SEAN", 1.0},
        {"Søren Łukasz Straße", "soren lukasz strasse", 1.0},
        {"J. Álvarez", "José Alvarez", 0.875},
        {"Alvarez, J", "José Alvarez", 0.875},
        {"José Luis Álvarez", "Jose Alvarez", 0.8},
        {"Ana López", "María López", 0.5},
        {"López", "Ana López", 2.0 / 3.0},
        {"J. A.", "José Alvarez", 0.0},
        {"Ana López", "Zoë Müller", 0.0},
        {"", "Ana", 0.0},
        {" . - ", "Ana", 0.0},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_DOUBLE_EQ(app::nameMatchScore(a, b), c.score) << c.a << " ~ " << c.b;
        // The score must be the same whichever name comes first.
        EXPECT_DOUBLE_EQ(app::nameMatchScore(b, a), c.score) << c.b << " ~ " << c.a;
    }
}

TEST(SuggestLinks, ProposesOnlyAClearBestUnlinkedStaffMember) {
    struct Case {
        const char* name;
        std::vector<UserInfo> users;
        std::vector<Staff> staffs;
        std::vector<std::pair<int, int64_t>> links;
    };
    // The rows place the threshold above 2/3 ("Lopez" for "Ana López") and no higher than 0.8
    // ("Ana Lopez" for "Ana Lopez Garcia"). "J. Alvarez" scores 0.875 with both José and Juan, so
    // neither is proposed. When two users want one staff member, 1.0 beats 0.875 and equal scores
    // cancel out. User 9 is linked through staff 30, so the free namesake 31 is not offered to it
    // either.
    const Case cases[] = {
        {"accents and case",
         {user(1, "ZOE MULLER")},
         {staff(10, "Zoe Miller"), staff(11, "Zoë Müller")},
         {{1, 11}}},
        {"word order", {user(1, "Muller Zoe")}, {staff(11, "Zoë Müller")}, {{1, 11}}},
        {"an initial",
         {user(1, "J. Álvarez")},
         {staff(20, "María Alvarez"), staff(21, "José Alvarez")},
         {{1, 21}}},
        {"a tie between two staff members",
         {user(1, "J. Alvarez")},
         {staff(20, "José Alvarez"), staff(21, "Juan Alvarez")},
         {}},
        {"two staff members of the same name",
         {user(1, "Ana Lopez")},
         {staff(30, "Ana López"), staff(31, "ANA LOPEZ")},
         {}},
        {"below the threshold", {user(1, "Lopez"), user(2, "Ana Perez")}, {staff(30, "Ana López")}, {}},
        {"a linked staff member is never proposed, a weaker unlinked one is",
         {user(1, "Ana Lopez")},
         {staff(30, "Ana López", 9), staff(31, "Ana Lopez Garcia")},
         {{1, 31}}},
        {"a linked user gets nothing",
         {user(9, "Ana Lopez"), user(1, "Zoe Muller")},
         {staff(30, "Ana López", 9), staff(31, "Ana López"), staff(32, "Zoë Müller")},
         {{1, 32}}},
        {"one staff member wanted by two users goes to the better match",
         {user(1, "A. Lopez"), user(2, "Ana Lopez")},
         {staff(30, "Ana López")},
         {{2, 30}}},
        {"one staff member wanted equally by two users goes to neither",
         {user(1, "ana lopez"), user(2, "ANA LOPEZ"), user(3, "Zoe Muller")},
         {staff(30, "Ana López"), staff(32, "Zoë Müller")},
         {{3, 32}}},
        {"empty and absent names, absent uid and staff id",
         {user(1, ""), user(2, std::nullopt), user(std::nullopt, "Ana Lopez"), user(4, "Zoe Muller"),
          user(5, "Ana Lopez")},
         {staff(30, std::nullopt), staff(31, ""), staff(std::nullopt, "Zoë Müller"), staff(33, "Ana López")},
         {{5, 33}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(links(app::suggestLinks(c.users, c.staffs)), c.links) << c.name;
    }
}

TEST(SuggestLinks, GivesTheStaffNameAndScore) {
    // 0.875 is exact in binary, so whole suggestions can be compared with ==. The name comes back
    // in the staff entry's spelling, not the user's.
    const auto suggestions = app::suggestLinks({user(4, "J. Álvarez")}, {staff(21, "José Alvarez")});
    const std::vector<LinkSuggestion> expected = {{4, 21, QStringLiteral("José Alvarez"), 0.875}};
    EXPECT_EQ(suggestions, expected);
}

} // namespace
