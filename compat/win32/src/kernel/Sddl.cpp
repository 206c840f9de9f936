/*
 * Checks a security descriptor string without building anything from it. ParseSddl cuts the string
 * into sections at letter-colon pairs outside parentheses and hands each body to IsSid or IsAcl;
 * IsAcl reads the flags and passes what stands between each pair of parentheses to IsAce, which
 * checks the fields. The helpers work on views into the caller's string, so no text is copied, and
 * the first failure ends the whole check.
 */
#include "kernel/Sddl.h"

#include <cctype>

namespace win32 {
namespace {

bool IsUpperAlpha(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// "S-1-5-32-544" or a two-letter alias such as "SY", "AU", "BA".
bool IsSid(std::u16string_view s) {
    // An alias is judged by its shape alone, so two capitals such as "ZZ" pass too.
    if (s.size() == 2) return IsUpperAlpha(s[0]) && IsUpperAlpha(s[1]);
    if (s.size() < 5 || s.substr(0, 2) != u"S-") return false;
    // True while the current part has at least one digit, which rejects empty parts: "S-1--5"
    // fails at the second dash, "S-1-5-" at the end.
    bool digit = false;
    for (char16_t c : s.substr(2)) {
        if (c == u'-') {
            if (!digit) return false;
            digit = false;
        } else if (IsDigit(c)) {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Concatenated two-letter codes from `allowed`, or (for rights) a number.
bool IsCodes(std::u16string_view s, std::u16string_view allowed, bool numberAllowed) {
    // A bare "0x" is too short for this branch and fails below as an unknown code.
    if (numberAllowed && s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        for (char16_t c : s.substr(2))
            if (!IsHex(c)) return false;
        return true;
    }
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        bool found = false;
        // Steps of three skip the space after each code in `allowed`; `s` has no spaces, so "GRGW"
        // is checked as GR and GW.
        for (size_t j = 0; j + 1 < allowed.size(); j += 3)
            if (allowed.substr(j, 2) == s.substr(i, 2)) found = true;
        if (!found) return false;
    }
    return true;
}

bool IsGuidOrEmpty(std::u16string_view s) {
    if (s.empty()) return true;
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != u'-' : !IsHex(s[i])) return false;
    }
    return true;
}

bool IsAce(std::u16string_view ace) {
    std::u16string_view fields[7];
    size_t n = 0;
    while (n < 7) {
        size_t semi = ace.find(u';');
        fields[n++] = ace.substr(0, semi);
        if (semi == std::u16string_view::npos) break;
        ace.remove_prefix(semi + 1);
    }
    // The sid is the sixth field, so fewer than six cannot be an entry; "A;;GA;;;WD" gives exactly
    // six, three of them empty.
    if (n != 6 && n != 7) return false;
    static constexpr std::u16string_view kTypes[] = {u"A",  u"D",  u"OA", u"OD", u"AU", u"AL", u"OU", u"OL",
                                                     u"ML", u"XA", u"XD", u"RA", u"SP", u"XU", u"ZA", u"SC"};
    bool typeOk = false;
    for (auto t : kTypes) typeOk |= fields[0] == t;
    return typeOk && IsCodes(fields[1], u"CI OI NP IO ID SA FA TP CR", false) &&
           IsCodes(fields[2], u"GA GR GW GX RC SD WD WO RP WP CC DC LC SW LO DT CR FA FR FW FX KA KR KW KX NR NW NX",
                   true) &&
           IsGuidOrEmpty(fields[3]) && IsGuidOrEmpty(fields[4]) && IsSid(fields[5]);
}

// An ACL: flags ("P", "AI", "AR", "NO_ACCESS_CONTROL") and then entries.
bool IsAcl(std::u16string_view acl, bool* isProtected) {
    size_t open = acl.find(u'(');
    std::u16string_view flags = acl.substr(0, open);
    while (!flags.empty()) {
        if (flags[0] == u'P') {
            *isProtected = true;
            flags.remove_prefix(1);
        } else if (flags.substr(0, 2) == u"AI" || flags.substr(0, 2) == u"AR") {
            flags.remove_prefix(2);
        } else if (flags.substr(0, 17) == u"NO_ACCESS_CONTROL") {
            flags.remove_prefix(17);
        } else {
            return false;
        }
    }
    // Flags alone make a list, as in "D:P", and so does an empty body.
    if (open == std::u16string_view::npos) return true;
    acl.remove_prefix(open);
    while (!acl.empty()) {
        // After each entry the next character must open another, so text between or after entries
        // is refused.
        if (acl[0] != u'(') return false;
        size_t close = acl.find(u')');
        if (close == std::u16string_view::npos || !IsAce(acl.substr(1, close - 1))) return false;
        acl.remove_prefix(close + 1);
    }
    return true;
}

} // namespace

bool ParseSddl(std::u16string_view sddl, SddlSummary* summary) {
    *summary = SddlSummary{};
    if (sddl.empty()) return false;
    // Sections start with a letter and a colon outside parentheses.
    size_t i = 0;
    while (i < sddl.size()) {
        if (i + 1 >= sddl.size() || sddl[i + 1] != u':') return false;
        char16_t kind = sddl[i];
        size_t start = i + 2, end = start;
        int depth = 0;
        while (end < sddl.size()) {
            char16_t c = sddl[end];
            if (c == u'(') ++depth;
            if (c == u')') --depth;
            if (depth < 0) return false;
            // A section letter before a colon starts the next section. In "O:BAG:SY" the scan from
            // index 2 stops at the G at index 4, so the owner body is "BA".
            if (depth == 0 && end + 1 < sddl.size() && sddl[end + 1] == u':' && end > start &&
                (c == u'O' || c == u'G' || c == u'D' || c == u'S') && sddl[end - 1] != u'-')
                break;
            ++end;
        }
        if (depth != 0) return false;
        std::u16string_view body = sddl.substr(start, end - start);
        switch (kind) {
        case u'O':
        case u'G':
            if (!IsSid(body)) return false;
            break;
        case u'D':
            summary->hasDacl = true;
            if (!IsAcl(body, &summary->daclProtected)) return false;
            break;
        case u'S': {
            // Protection of the SACL is read but not reported in the summary.
            bool ignored = false;
            summary->hasSacl = true;
            if (!IsAcl(body, &ignored)) return false;
            break;
        }
        default: return false;
        }
        // Resumes at the next section's letter, or ends the loop at the end of the string.
        i = end;
    }
    return true;
}

} // namespace win32
