#pragma once
// What the chat tests share: chat messages made from plain texts, chat data
// as a client sends it, the recorder settings that turn the chat on, and a
// PNG picture where the chat client keeps an emote.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/RegistryAccess.h"
#include "overlays/ChatMessage.h"

namespace overlaytest {

template <size_t N> void Fill(char16_t (&field)[N], const std::u16string& text) {
    std::memset(field, 0, sizeof field);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

inline Core::ChatMessage Message(const std::u16string& author, const std::u16string& text,
                                 const std::u16string& color = u"", const std::u16string& emotes = u"") {
    Core::ChatMessage m;
    Fill(m.author, author);
    Fill(m.text, text);
    Fill(m.colorCode, color);
    Fill(m.emotes, emotes);
    return m;
}

// The header and the records; `records` may be fewer than the count says.
inline std::vector<uint8_t> ChatData(int32_t count, int32_t viewers, const std::vector<Core::ChatMessage>& records) {
    std::vector<uint8_t> data(sizeof(Core::ChatDataHeader) + records.size() * sizeof(Core::ChatMessage));
    const Core::ChatDataHeader header{count, viewers};
    std::memcpy(data.data(), &header, sizeof header);
    if (!records.empty())
        std::memcpy(data.data() + sizeof header, records.data(), records.size() * sizeof(Core::ChatMessage));
    return data;
}

// The chat overlay and the viewer count as the settings application writes
// them, for a Twitch stream; the settings are read again.
inline void ChatSettings(bool chat, bool viewers, DWORD fontSize = 1) {
    const DWORD on = chat ? 1 : 0, count = viewers ? 1 : 0;
    Utilities::WriteRegistryDwordRecorder(u"ChatOverlayEnabled", &on);
    Utilities::WriteRegistryDwordRecorder(u"ChatShowViewer", &count);
    Utilities::WriteRegistryDwordRecorder(u"ChatFontSize", &fontSize);
    const std::u16string twitch = u"Twitch";
    Utilities::WriteRegistryStringRecorder(u"StreamingService", twitch.c_str(),
                                           DWORD((twitch.size() + 1) * sizeof(char16_t)));
    Core::ServiceLocator::GetConfigurations()->OnEvent(nullptr);
}

// A w × h picture of one opaque colour (0xAARRGGBB) where the chat client
// keeps the emote's picture.
inline void WriteEmote(int32_t id, int width, int height, uint32_t argb) {
    std::u16string folder = Core::ServiceLocator::GetConfigurations()->GetLocalAppDataFolder();
    std::string path(folder.begin(), folder.end());
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path dir = std::filesystem::path(path) / "Emotes" / "Twitch";
    std::filesystem::create_directories(dir);
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png));
    for (int i = 0; i < width * height; ++i) px[i] = argb;
    cairo_surface_mark_dirty(png);
    cairo_surface_write_to_png(png, (dir / std::to_string(id)).c_str());
    cairo_surface_destroy(png);
}

} // namespace overlaytest
