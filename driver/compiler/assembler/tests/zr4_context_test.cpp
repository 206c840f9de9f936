/*
 * Tests the ASIC lookup, the per-thread context, the diagnostics on stderr and the growing text
 * buffer. Tests that run on one thread share one context through zr4_thread_context, so several
 * put back the fields they change. Text built with zr4_print is taken out with zr4_detach_text,
 * which leaves the buffer empty for the next test, and is then freed by the caller.
 */
#include "zr4/zr4_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zr4/zr4_backend_ops.h"
#include "zr4/zr4_diag.h"

using namespace sc;

namespace {

TEST(Zr4Context, FindAsicIgnoresCase) {
    EXPECT_EQ(find_asic("YB"), 0);
    EXPECT_EQ(find_asic("ardo31"), 3);
    EXPECT_EQ(find_asic("ARDO4"), 4);
    EXPECT_EQ(find_asic("ardo4"), 4);
    // The whole name has to match: a bare family name is not found, although ardo31 and ardo4 are.
    EXPECT_EQ(find_asic("ARDO"), -1);
    EXPECT_EQ(find_asic("YE"), -1);
}

TEST(Zr4Context, CapabilityWords) {
    // Both tables are indexed by ASIC row, the number that find_asic returns.
    const uint32_t large_ds[5] = {0, 0, 1, 1, 1};
    const uint32_t bank32[5] = {0, 1, 1, 0, 1};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(asic_capability(row, 0), 64u);
        EXPECT_EQ(asic_capability(row, 3), large_ds[row]);
        EXPECT_EQ(asic_capability(row, 4), bank32[row]);
        EXPECT_EQ(asic_capability(row, 5), 0u);
    }
}

TEST(Zr4Context, EachThreadHasItsOwnContextAndDispatchDefaultsToYB) {
    zr4_context* mine = zr4_thread_context();
    zr4_context* other = nullptr;
    // -2 is neither a row nor the -1 of a failed lookup, so the later check passes only if the
    // thread stored a value.
    int other_row = -2;
    std::thread t([&] {
        other = zr4_thread_context();
        // No ASIC was set on this thread, so the first dispatched call has to choose row 0 by
        // itself.
        get_name_tree(other);
        other_row = other->asic_row;
    });
    // Joining makes both results visible here. The other context may be gone with its thread, so
    // its pointer is only compared, not followed.
    t.join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(other_row, 0);
    EXPECT_EQ(zr4_thread_context(), mine);
}

TEST(Zr4Context, ChangingBackendAfterParsingStartedIsReported) {
    zr4_context* ctx = zr4_thread_context();
    set_asic(ctx, 2);
    ctx->parsing_started = 1;
    testing::internal::CaptureStderr();
    // Setting the same ASIC again during parsing is accepted; only a change to another backend is
    // reported and thrown.
    EXPECT_NO_THROW(set_asic(ctx, 2));
    EXPECT_THROW(set_asic(ctx, 4), zr4_abort);
    const std::string err = testing::internal::GetCapturedStderr();
    // Reset before the comparison, because later tests on this thread call set_asic on the same
    // context.
    ctx->parsing_started = 0;
    EXPECT_EQ(
        err, "*E,INTERR: Setting ASIC ARDO4 (was previously set to YD), this changes the backend after we have already "
             "started parsing the shader, not currently supported by zr4, sorry.\n");
}

TEST(Zr4Diag, ReportForms) {
    zr4_context* ctx = zr4_thread_context();
    testing::internal::CaptureStderr();
    EXPECT_THROW(zr4_error(ctx, "ZRASIC", "unknown ASIC '%s' specified", "Q"), zr4_abort);
    zr4_position pos{"a", 3};
    // The position lives on this stack frame, so the context must drop the pointer before the test
    // returns. Citing index 0 is what adds the "(a:3)" to the warning, while the error above, with
    // nothing cited, has no place in its text.
    ctx->positions = &pos;
    ctx->position_count = 1;
    ctx->cited_position = 0;
    const uint32_t warnings = ctx->warning_count;
    zr4_warning(ctx, "DEPRECATED", "limit_threads does not do anything anymore");
    ctx->positions = nullptr;
    ctx->position_count = 0;
    ctx->cited_position = -1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*E,ZRASIC: unknown ASIC 'Q' specified\n"
              "*W,DEPRECATED (a:3): limit_threads does not do anything anymore\n");
    EXPECT_EQ(ctx->warning_count, warnings + 1);
}

TEST(Zr4Diag, WarningsAsErrorsCountsInWords) {
    zr4_context* ctx = zr4_thread_context();
    const uint32_t saved = ctx->warning_count;
    ctx->warnings_as_errors = 1;
    // One and two cover the singular and the plural wording. The real count is saved around the
    // loop because the context outlives the test.
    for (uint32_t count : {1u, 2u}) {
        ctx->warning_count = count;
        testing::internal::CaptureStderr();
        EXPECT_THROW(check_warnings_as_errors(ctx), zr4_abort);
        const std::string want = "*E,WERROR: " + std::to_string(count) + (count == 1 ? " warning" : " warnings") +
                                 " encountered - treating warnings as errors.\n\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    }
    ctx->warnings_as_errors = 0;
    ctx->warning_count = saved;
}

TEST(Zr4Diag, TextBufferPaddingAndComments) {
    zr4_context* ctx = zr4_thread_context();
    zr4_print(ctx, "abcdef");
    // The text is already six columns wide, past the target of 4, and still gets one space as a
    // separator. The bar then ends at column 8, so padding to 10 adds two spaces.
    zr4_pad_to_column(ctx, 4);
    zr4_print(ctx, "|");
    zr4_pad_to_column(ctx, 10);
    zr4_print(ctx, "|\n");
    zr4_append_comment(ctx, "one\ntwo", "  // ");
    EXPECT_EQ(ctx->column, 0u);
    char* text = zr4_detach_text(ctx);
    EXPECT_STREQ(text, "abcdef |  |\n  // one\n  // two\n");
    free(text);
    // Detaching hands the buffer over to the caller and leaves the context without one.
    EXPECT_EQ(ctx->text, nullptr);
}

TEST(Zr4Diag, TextBufferGrowsByDoubling) {
    zr4_context* ctx = zr4_thread_context();
    const std::string piece(1000, 'x');
    for (int i = 0; i < 10; ++i) zr4_print(ctx, "%s", piece.c_str());
    // Ten pieces make 10000 characters plus the terminator: 8192 is too small, so the next
    // doubling gives 16384.
    EXPECT_EQ(ctx->text_capacity, 16384u);
    char* text = zr4_detach_text(ctx);
    EXPECT_EQ(std::string(text).size(), 10000u);
    free(text);
}

} // namespace

namespace {

TEST(Zr4Context, AssemblingOperationsReportTheyAreNotImplemented) {
    zr4_context* ctx = zr4_thread_context();
    set_asic(ctx, 1);
    testing::internal::CaptureStderr();
    // This error is printed without a throw, so the call returns and the test goes on.
    gen_epilogue(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*E,INTERR: Internal error while dispatching gen_epilogue: requested ASIC YC, backend 1, function not "
              "implemented for this backend\n");
    ASSERT_NE(get_name_tree(ctx), nullptr);
    // The direct table call passes a different last argument, 7, and must still return the same
    // tree.
    EXPECT_EQ(get_name_tree(ctx), zr4_ops.get_name_tree[1](ctx, 7));
}

} // namespace
