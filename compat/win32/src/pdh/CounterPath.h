#pragma once
// A counter path split into its parts: "\Process(name#1)\Working Set" gives
// object "Process", instance "name#1", counter "Working Set";
// "\\machine\..." names a machine.
#include <optional>
#include <string>
#include <string_view>

namespace win32::pdh {

struct CounterPath {
    std::u16string machine;
    std::u16string object;
    std::u16string instance;
    bool hasInstance = false;
    std::u16string counter;
};

// Nothing when the text is not a counter path.
std::optional<CounterPath> ParseCounterPath(std::u16string_view text);

} // namespace win32::pdh
