// Chat blocks: the text and ranges of a batch, the emote tokens, and what a
// rendering shows (author colours, shadow, emote pictures, empty boxes for
// missing ones), kept per width.
#include "overlays/ChatBlock.h"

#include <gtest/gtest.h>

#include "ChatTestSupport.h"
#include "GdiplusScope.h"
#include "devices/DeviceDirectWrite.h"

namespace {

using Core::ChatBlock;
using overlaytest::Message;

struct Counted {
    int red = 0, green = 0, white = 0, shadow = 0;
};

Counted Count(Gdiplus::Bitmap& bitmap, int x0 = 0, int x1 = -1) {
    Counted c;
    if (x1 < 0) x1 = int(bitmap.GetWidth());
    for (int y = 0; y < int(bitmap.GetHeight()); ++y)
        for (int x = x0; x < x1; ++x) {
            Gdiplus::Color p;
            bitmap.GetPixel(x, y, &p);
            if (p.GetA() < 200) {
                if (p.GetA() > 60 && p.GetR() < 40 && p.GetG() < 40 && p.GetB() < 40) ++c.shadow;
                continue;
            }
            if (p.GetR() > 200 && p.GetG() < 60 && p.GetB() < 60) ++c.red;
            if (p.GetG() > 200 && p.GetR() < 60 && p.GetB() < 60) ++c.green;
            if (p.GetR() > 220 && p.GetG() > 220 && p.GetB() > 220) ++c.white;
        }
    return c;
}

class ChatBlocks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gdiplus_.status, Gdiplus::Ok);
        ASSERT_EQ(device_.Init(), 0);
    }
    void TearDown() override {
        device_.Release();
        Core::ServiceLocator::Teardown();
    }
    overlaytest::GdiplusScope gdiplus_;
    DeviceDirectWrite device_;
};

TEST_F(ChatBlocks, MessagesReadAsAuthorColonTextALine) {
    ChatBlock one(&device_, {Message(u"Bob", u"hi")}, 100);
    EXPECT_EQ(one.Text(), u"Bob: hi");
    EXPECT_EQ(one.AuthorStart(0), 0u);
    EXPECT_EQ(one.TextStart(0), 5u);
    EXPECT_EQ(one.Created(), 100);
    ChatBlock two(&device_, {Message(u"Bob", u"hi"), Message(u"Ann", u"hello there")}, 100);
    EXPECT_EQ(two.Text(), u"Bob: hi\nAnn: hello there");
    EXPECT_EQ(two.AuthorStart(1), 8u);
    EXPECT_EQ(two.TextStart(1), 13u);
    // A field its sender left without its NUL ends with the field.
    Core::ChatMessage open = Message(u"", u"x");
    std::fill(std::begin(open.author), std::end(open.author), u'a');
    ChatBlock full(&device_, {open}, 0);
    EXPECT_EQ(full.Text().size(), 200u + 2 + 1);
}

TEST_F(ChatBlocks, EmoteTokensNeedThreeNumbersInOrder) {
    const struct {
        const char16_t* field;
        size_t count;
    } cases[] = {
        {u"", 0},       {u"25:0,4", 1},  {u"25:0,4/", 1}, {u"25:0,4//x/7:6,7", 2}, {u"25:4,4", 1},
        {u"25:4,3", 0}, {u"25:-1,3", 0}, {u"25:0", 0},    {u"25:0,4x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatBlock::ParseEmotes(c.field).size(), c.count)
            << std::string(c.field, c.field + std::char_traits<char16_t>::length(c.field)).c_str();
    const auto tokens = ChatBlock::ParseEmotes(u"25:0,4/7:6,7");
    EXPECT_EQ(tokens[1].id, 7);
    EXPECT_EQ(tokens[1].first, 6);
    EXPECT_EQ(tokens[1].last, 7);
    EXPECT_EQ(ChatBlock::EmotePath(u"C:\\Local\\Qvx\\DVR", 25), u"C:\\Local\\Qvx\\DVR\\Emotes\\Twitch\\25");
}

TEST_F(ChatBlocks, ARenderingShowsColouredAuthorsWhiteTextAndAShadowOncePerWidth) {
    ChatBlock block(&device_, {Message(u"Bob", u"hello there", u"#ff0000"), Message(u"Ann", u"hi")}, 0);
    auto first = block.Render(240, 16);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 240u);
    EXPECT_GE(first->GetHeight(), 32u) << "two lines";
    const Counted seen = Count(*first);
    EXPECT_GT(seen.red, 10) << "Bob in his colour";
    EXPECT_GT(seen.white, 20);
    EXPECT_GT(seen.shadow, 10);
    EXPECT_EQ(block.Render(240, 16), first) << "kept for the same width";
    auto narrower = block.Render(120, 16);
    EXPECT_NE(narrower, first);
    EXPECT_EQ(narrower->GetWidth(), 120u);
    block.ReleaseBitmap();
    EXPECT_NE(block.Render(120, 16), narrower) << "drawn again after the font size changed";
}

TEST_F(ChatBlocks, EmotesShowTheirPicturesAndMissingOnesLeaveTheirPlaceEmpty) {
    overlaytest::WriteEmote(25, 48, 24, 0xFF00FF00u);
    ChatBlock with(&device_, {Message(u"B", u"Kappa hi", u"", u"25:0,4")}, 0);
    auto picture = with.Render(240, 16);
    ASSERT_TRUE(picture);
    // 48 × 24 fits the 24 × 24 box as 24 × 12: about 288 green pixels.
    const Counted seen = Count(*picture);
    EXPECT_GT(seen.green, 200);
    EXPECT_LT(seen.green, 340);
    EXPECT_GE(picture->GetHeight(), 24u);

    ChatBlock missing(&device_, {Message(u"B", u"Kappa hi", u"", u"99:0,4")}, 0);
    auto empty = missing.Render(240, 16);
    ASSERT_TRUE(empty);
    EXPECT_EQ(Count(*empty).green, 0);
    EXPECT_GE(empty->GetHeight(), 24u) << "the box keeps its place";
    // An emote beyond its message's text is left out.
    ChatBlock beyond(&device_, {Message(u"B", u"hi", u"", u"25:0,9"), Message(u"C", u"there")}, 0);
    auto rest = beyond.Render(240, 16);
    ASSERT_TRUE(rest);
    EXPECT_EQ(Count(*rest).green, 0);
}

} // namespace
