/*
 * Lays a batch of chat messages out as one DirectWrite text, draws it through Direct2D into an
 * imaging bitmap and hands out a GDI+ copy. The constructor joins the messages into text_, and
 * AuthorStart and TextStart work out from the same field lengths where each part lies in it.
 * Render uses these positions to style names, place emotes and colour authors, so the separators
 * must agree in all three places. The finished bitmap is cached under lock_ until the width
 * changes or ReleaseBitmap drops it.
 */
#include "overlays/ChatBlock.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "devices/DeviceDirectWrite.h"
#include "devices/EmoteInline.h"

namespace Core {
namespace {

template <typename T> void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Each UTF-16 unit outside ASCII becomes one question mark, so a surrogate pair gives two. Digits,
// separators and colour codes pass unchanged.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

} // namespace

ChatBlock::ChatBlock(DeviceDirectWrite* device, const std::deque<ChatMessage>& messages, int64_t created)
    : device_(device), messages_(messages), created_(created) {
    for (const ChatMessage& m : messages_) text_ += FieldText(m.author) + u": " + FieldText(m.text) + u"\n";
    // The line break after the last message is dropped, as it would add an empty line to the
    // measured height.
    if (!text_.empty()) text_.pop_back();
}

uint32_t ChatBlock::AuthorStart(size_t k) const {
    uint32_t at = 0;
    // The 3 stands for the colon, the space and the line break. With author "ann" and text "hi"
    // the first message takes 3 + 2 + 3 = 8 characters, so the second author starts at 8.
    for (size_t i = 0; i < k && i < messages_.size(); ++i)
        at += uint32_t(FieldText(messages_[i].author).size() + FieldText(messages_[i].text).size() + 3);
    return at;
}

// The 2 is the colon and the space: after "ann" at 0 the text starts at 5. Here k must be a valid
// index, whereas AuthorStart stops at the last message.
uint32_t ChatBlock::TextStart(size_t k) const {
    return AuthorStart(k) + uint32_t(FieldText(messages_[k].author).size()) + 2;
}

// "25:0,4/1902:6,10" gives {25, 0, 4} and {1902, 6, 10}. An empty field is read as one empty
// token, which does not parse, so the result is empty.
std::deque<ChatBlock::EmoteToken> ChatBlock::ParseEmotes(const std::u16string& field) {
    std::deque<EmoteToken> tokens;
    size_t begin = 0;
    while (begin <= field.size()) {
        size_t end = field.find(u'/', begin);
        if (end == std::u16string::npos) end = field.size();
        const std::string token = Narrow(field.substr(begin, end - begin));
        EmoteToken t{};
        char tail = 0;
        // The trailing %c matches only when something follows the third number: "25:0,4x" yields 4
        // instead of 3 and is dropped.
        if (std::sscanf(token.c_str(), "%d:%d,%d%c", &t.id, &t.first, &t.last, &tail) == 3 && t.first >= 0 &&
            t.last >= t.first)
            tokens.push_back(t);
        // At the last token end equals the field's size, so this steps past it and ends the loop.
        begin = end + 1;
    }
    return tokens;
}

std::u16string ChatBlock::EmotePath(const std::u16string& localAppData, int32_t id) {
    const std::string number = std::to_string(id);
    return localAppData + u"\\Emotes\\Twitch\\" + std::u16string(number.begin(), number.end());
}

void ChatBlock::ReleaseBitmap() {
    ScopedLock guard(&lock_);
    bitmap_.reset();
}

std::shared_ptr<Gdiplus::Bitmap> ChatBlock::Render(float w, float fontSize) {
    ScopedLock guard(&lock_);
    // Only the width is compared. A new font size alone returns the cached bitmap unless
    // ReleaseBitmap was called first.
    if (w != width_) {
        width_ = w;
        bitmap_.reset();
    }
    if (bitmap_) return bitmap_;
    // Nothing is cached here, so a later call tries again once the factories exist.
    if (!device_ || !device_->GetDWriteFactory() || !device_->GetD2DFactory() || !device_->GetImagingFactory())
        return nullptr;

    IDWriteTextFormat* format = nullptr;
    IDWriteTextLayout* layout = nullptr;
    IWICBitmap* wic = nullptr;
    ID2D1RenderTarget* target = nullptr;
    IDWriteRenderingParams* defaults = nullptr;
    IDWriteRenderingParams* params = nullptr;
    std::vector<EmoteInline*> emotes;
    // From here on hr guards each step that depends on the one before. Objects that were never
    // made stay null, so all paths can share the release code at the end.
    HRESULT hr = device_->GetDWriteFactory()->CreateTextFormat(u"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                               DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                               fontSize, u"en-us", &format);
    // The margin is taken off both sides: a panel of 300 leaves 290 for the text.
    const float layoutWidth = w - 2 * kMargin;
    if (SUCCEEDED(hr))
        hr = device_->GetDWriteFactory()->CreateTextLayout(text_.c_str(), uint32_t(text_.size()), format,
                                                           layoutWidth > 0 ? layoutWidth : 0, 0, &layout);
    Configurations* settings = ServiceLocator::GetConfigurations();
    const std::u16string appData = settings ? settings->GetLocalAppDataFolder() : std::u16string();
    if (SUCCEEDED(hr)) {
        for (size_t k = 0; k < messages_.size(); ++k) {
            const uint32_t author = AuthorStart(k);
            const uint32_t authorLength = uint32_t(FieldText(messages_[k].author).size());
            const uint32_t textStart = TextStart(k);
            const uint32_t textLength = uint32_t(FieldText(messages_[k].text).size());
            if (authorLength) {
                layout->SetFontSize(fontSize - 2, {author, authorLength});
                layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, {author, authorLength});
            }
            if (textLength) {
                layout->SetFontSize(fontSize, {textStart, textLength});
                layout->SetFontWeight(DWRITE_FONT_WEIGHT_NORMAL, {textStart, textLength});
            }
            for (const EmoteToken& t : ParseEmotes(FieldText(messages_[k].emotes))) {
                // An emote beyond its message's text would cover the next one.
                if (uint32_t(t.last) >= textLength) continue;
                const std::u16string path = EmotePath(appData, t.id);
                Logger::LogDebug(kPipelineComponent, "emote file %s", Narrow(path).c_str());
                auto* emote = new EmoteInline;
                // The list keeps its own reference, because the emotes are used again after the
                // layout has taken them.
                emote->AddRef();
                emote->SetDevice(device_);
                emote->SetImagePath(path);
                emotes.push_back(emote);
                // The token's last index is inclusive, hence the + 1: codes 0 to 4 of a text
                // starting at 5 cover five characters from position 5.
                layout->SetInlineObject(emote, {textStart + uint32_t(t.first), uint32_t(t.last - t.first + 1)});
            }
        }
    }
    // Zeroed so that a failure up to this point leaves the height at 0; no bitmap is made then and
    // the result is null.
    DWRITE_TEXT_METRICS metrics{};
    if (SUCCEEDED(hr)) hr = layout->GetMetrics(&metrics);
    const int32_t width = int32_t(w);
    const int32_t height = int32_t(metrics.height);
    if (SUCCEEDED(hr))
        hr = device_->GetImagingFactory()->CreateBitmap(uint32_t(width), uint32_t(height),
                                                        GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &wic);
    if (SUCCEEDED(hr)) {
        const auto properties =
            D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                         D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        hr = device_->GetD2DFactory()->CreateWicBitmapRenderTarget(wic, properties, &target);
    }
    // These parameters are optional: a failure does not touch hr, and the text is drawn with the
    // target's defaults.
    if (SUCCEEDED(hr) && SUCCEEDED(device_->GetDWriteFactory()->CreateRenderingParams(&defaults))) {
        if (SUCCEEDED(device_->GetDWriteFactory()->CreateCustomRenderingParams(
                defaults->GetGamma(), defaults->GetEnhancedContrast(), 0.0f, defaults->GetPixelGeometry(),
                DWRITE_RENDERING_MODE_OUTLINE, &params)))
            target->SetTextRenderingParams(params);
    }
    if (SUCCEEDED(hr)) {
        target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
        // Emotes are drawn from within DrawTextLayout, so they need the target before the first
        // such call. It did not exist yet when they were created.
        for (EmoteInline* emote : emotes) emote->SetRenderTarget(target);
        target->BeginDraw();
        target->Clear(nullptr);
        SystemServices* system = ServiceLocator::GetSystemServices();
        const D2D1_DRAW_TEXT_OPTIONS options =
            system && system->GetOSType() == 4 ? D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT : D2D1_DRAW_TEXT_OPTIONS_NONE;
        // The shadow is drawn before the author colours are set. A drawing effect on the layout
        // replaces the brush passed in, so the names' shadows would otherwise take the authors'
        // colours.
        if (ID2D1SolidColorBrush* shadow = device_->CreateBrushFromColorCode(target, "#a0000000")) {
            target->DrawTextLayout(D2D1::Point2F(kMargin + 1, 1), layout, shadow, options);
            shadow->Release();
        }
        for (size_t k = 0; k < messages_.size(); ++k) {
            const std::u16string code = FieldText(messages_[k].colorCode);
            const uint32_t authorLength = uint32_t(FieldText(messages_[k].author).size());
            // An author without a colour code keeps the white brush of the final pass.
            if (code.empty() || !authorLength) continue;
            if (ID2D1SolidColorBrush* brush = device_->CreateBrushFromColorCode(target, Narrow(code))) {
                layout->SetDrawingEffect(brush, {AuthorStart(k), authorLength});
                // The layout holds its own reference to the brush, so this one can go before the
                // text is drawn.
                brush->Release();
            }
        }
        if (ID2D1SolidColorBrush* white = device_->CreateBrushFromColorCode(target, "#ffffff")) {
            target->DrawTextLayout(D2D1::Point2F(kMargin, 0), layout, white, options);
            white->Release();
        }
        // Ends the drawing before the pixels are copied out of the imaging bitmap below.
        target->EndDraw(nullptr, nullptr);
    }
    if (width > 0 && height > 0) {
        // Direct2D or imaging failures leave the picture transparent.
        auto picture = std::make_shared<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::BitmapData bits{};
        // The imaging bitmap is premultiplied: the lock converts it.
        if (wic && SUCCEEDED(hr) &&
            picture->LockBits(nullptr, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &bits) ==
                Gdiplus::Ok) {
            // The GDI+ stride sets the row step, and the buffer size is stride times height: 1200
            // bytes by 40 rows make 48000.
            wic->CopyPixels(nullptr, uint32_t(bits.Stride), uint32_t(bits.Stride) * uint32_t(height),
                            static_cast<BYTE*>(bits.Scan0));
            picture->UnlockBits(&bits);
        }
        // A transparent picture is cached like any other and stays until the width changes or
        // ReleaseBitmap is called.
        bitmap_ = picture;
    }
    ReleaseAndClear(params);
    ReleaseAndClear(defaults);
    ReleaseAndClear(target);
    ReleaseAndClear(wic);
    ReleaseAndClear(layout);
    ReleaseAndClear(format);
    // Gives back the references taken when the emotes were created, after the layout has let go of
    // its own.
    for (EmoteInline* emote : emotes) emote->Release();
    return bitmap_;
}

} // namespace Core
