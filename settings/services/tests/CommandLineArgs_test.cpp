// The parsed command line handed to the UI framework.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommandLineArgs.h"
#include "TextConvert.h"

namespace {

// Compares the parsed arguments with a fresh split of the process's own command line: the same
// count, the same UTF-16 texts and their UTF-8 conversions. Both arrays must also end with a null
// pointer at index count, as argv does.
TEST(CommandLineArgs, WideAndNarrowCopiesOfEveryArgument) {
    Core::CommandLineArgs args;
    int count = 0;
    LPWSTR* expected = CommandLineToArgvW(GetCommandLineW(), &count);
    ASSERT_NE(expected, nullptr);
    ASSERT_GE(count, 1);
    ASSERT_EQ(args.Count(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::u16string(args.Wide()[i]), std::u16string(expected[i]));
        EXPECT_STREQ(args.Narrow()[i], Utilities::Utf16ToUtf8(expected[i]).c_str());
    }
    EXPECT_EQ(args.Narrow()[count], nullptr);
    EXPECT_EQ(args.Wide()[count], nullptr);
    LocalFree(expected);
}

} // namespace
