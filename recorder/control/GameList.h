#pragma once
// Game titles by executable or package name, from the settings application's
// game database qk.blb beside the host. Only a few string members of it are
// read, by plain search: "game_id" starts an entry, "title" names it, and the
// four executable members list names (or '*'/'?' patterns) separated by '|'.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Core {

class GameList {
public:
    // The title for a file or package name (any case), or empty. Loads the
    // list first while it is empty.
    std::u16string FindTitle(const std::u16string& name);
    // Reads qk.blb from the host's folder; a missing file leaves the list empty.
    void Load();
    void Load(const std::u16string& path);
    // The entries of a database's text.
    void Parse(std::string_view text);
    // Keeps the first title given for a key; a path is cut to its file name.
    void Add(std::u16string name, const std::u16string& title);
    bool IsLoaded() const { return !exact_.empty() || !patterns_.empty(); }

private:
    std::unordered_map<std::u16string, std::u16string> exact_;
    std::vector<std::pair<std::u16string, std::u16string>> patterns_;
};

// The JSON string value that starts at the next double quote from `at`,
// within `end`: at most 259 bytes, "NA" as empty, "\uXXXX" decoded.
std::u16string ExtractJsonString(const char* at, const char* end);

// '*' any run, '?' one character; ASCII letters match either case unless
// caseSensitive.
bool WildcardMatch(const char16_t* pattern, const char16_t* name, bool caseSensitive);

} // namespace Core
