#pragma once
// Whether this process can keep its machine in the root it would use. A
// program asks before anything else, so an unusable VALTOR_ROOT (a file, a
// folder it may not create or write) ends it with one line that says why,
// instead of every layer failing on its own later.
#include <optional>
#include <string>

namespace valtor::machine {

// Nothing when the root is (or has now been made) a folder this process can
// write; otherwise a sentence naming the root and what is wrong with it.
std::optional<std::string> RootProblem();

// RootProblem() printed as "<program>: <problem>" on stderr; true when there
// was one.
bool ReportUnusableRoot(const char* program);

} // namespace valtor::machine
