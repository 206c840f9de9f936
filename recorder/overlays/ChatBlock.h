#pragma once
// One batch of chat messages that arrived together, laid out as one block
// of text: "author: text" a line, author names bold and a little smaller in
// their own colour, emote codes replaced by the pictures the chat client
// stored, a soft shadow under it all. The rendering is kept until the
// panel's width changes or the panel drops it.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/base/RecursiveLock.h"
#include "gfx/gdiplus.h"
#include "overlays/ChatMessage.h"

class DeviceDirectWrite;

namespace Core {

class ChatBlock {
public:
    static constexpr float kMargin = 5.0f;

    ChatBlock(DeviceDirectWrite* device, const std::deque<ChatMessage>& messages, int64_t created);
    ChatBlock(const ChatBlock&) = delete;
    ChatBlock& operator=(const ChatBlock&) = delete;

    // The block at the panel width in pixels and font size F: a bitmap of
    // that width and the text's height, drawn once per width.
    std::shared_ptr<Gdiplus::Bitmap> Render(float width, float fontSize);
    // The next Render draws again (the font size changed).
    void ReleaseBitmap();

    int64_t Created() const { return created_; }
    const std::u16string& Text() const { return text_; }
    size_t MessageCount() const { return messages_.size(); }
    // Where message k's author and text start in the block's text.
    uint32_t AuthorStart(size_t k) const;
    uint32_t TextStart(size_t k) const;

    struct EmoteToken {
        int32_t id;
        int32_t first;
        int32_t last;
    };
    // The tokens of an emote field that read as three numbers with
    // 0 <= first <= last.
    static std::deque<EmoteToken> ParseEmotes(const std::u16string& field);
    // Where the chat client keeps an emote's picture.
    static std::u16string EmotePath(const std::u16string& localAppData, int32_t id);

private:
    RecursiveLock lock_;
    DeviceDirectWrite* device_;
    float width_ = 0;
    std::shared_ptr<Gdiplus::Bitmap> bitmap_;
    std::deque<ChatMessage> messages_;
    int64_t created_;
    std::u16string text_;
};

} // namespace Core
