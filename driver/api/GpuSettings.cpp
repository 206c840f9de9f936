/*
 * Fills a GPU's block of settings in layers, where a later layer overrides an earlier one. One
 * table gives each setting's byte offset, key, kind and default, and the code that sets defaults,
 * looks up keys and reads values walks that same table. Read starts from the defaults, lets two
 * named platform values switch adjustments, applies changes for certain application ids, then
 * overlays whatever the device holds under the table's keys. A last rule runs after the overlay
 * because it depends on the final adjustments word. A value that cannot be read leaves the earlier
 * layer standing.
 */
#include "api/GpuSettings.h"

#include "core/CoreSettings.h"
#include "core/Device.h"

namespace Gr {

namespace {

// The kind decides how many bytes a setting takes (4, 8 for U64, textSize for Text) and which
// platform type it is read as.
enum class Kind { Bool, U32, I32, U64, Text };

// One row of the table. Text rows use textSize and defaultText and ignore defaultValue; the other
// kinds use defaultValue alone.
struct Setting {
    uint32_t offset;
    const char* key;
    Kind kind;
    uint64_t defaultValue;
    uint32_t textSize;
    const char* defaultText;
};

// Rows are contiguous: each offset is the previous one plus that row's size. The text at 0x054
// takes 256 bytes, so the next row is 0x154; the last row, 0x3D8 plus 4, ends at 0x3DC, which is
// GpuSettings::Size. The offsets also have to agree with the named constants in the header, since
// callers read words by those.
constexpr Setting kSettings[] = {
    {0x000, "#1749656748", Kind::Bool, 1, 0, nullptr},
    {0x004, "#2952566779", Kind::Bool, 0, 0, nullptr},
    {0x008, "#2529359914", Kind::U32, 1, 0, nullptr},
    {0x00C, "#3006296303", Kind::U32, 15, 0, nullptr},
    {0x010, "#2159774912", Kind::Bool, 0, 0, nullptr},
    {0x014, "#3585498666", Kind::Bool, 0, 0, nullptr},
    {0x018, "#2517879294", Kind::U32, 0, 0, nullptr},
    {0x01C, "#3600722797", Kind::Bool, 0, 0, nullptr},
    {0x020, "#2725262600", Kind::U32, 0x200000, 0, nullptr},
    {0x024, "#3552097390", Kind::U32, 0x10000, 0, nullptr},
    {0x028, "#2348216210", Kind::Bool, 0, 0, nullptr},
    {0x02C, "#914671777", Kind::U32, 4, 0, nullptr},
    {0x030, "#1973665413", Kind::U32, 0x100000, 0, nullptr},
    {0x034, "#1771604130", Kind::U32, 2, 0, nullptr},
    {0x038, "#1754826511", Kind::U32, 1, 0, nullptr},
    {0x03C, "#295059826", Kind::Bool, 1, 0, nullptr},
    {0x040, "#338936697", Kind::Bool, 1, 0, nullptr},
    {0x044, "#1196501327", Kind::Bool, 0, 0, nullptr},
    {0x048, "#4007299708", Kind::I32, 0, 0, nullptr},
    {0x04C, "#2661543107", Kind::U32, 0, 0, nullptr},
    {0x050, "#2406451139", Kind::U32, 0, 0, nullptr},
    {0x054, "#3181266448", Kind::Text, 0, 256, ""},
    {0x154, "#471902244", Kind::I32, 2, 0, nullptr},
    {0x158, "#663700271", Kind::I32, 0, 0, nullptr},
    {0x15C, "#1654592798", Kind::I32, 0, 0, nullptr},
    {0x160, "#2520766759", Kind::Bool, 1, 0, nullptr},
    {0x164, "#3686083203", Kind::Bool, 1, 0, nullptr},
    {0x168, "#3726251210", Kind::Bool, 1, 0, nullptr},
    {0x16C, "#1954191220", Kind::Bool, 1, 0, nullptr},
    {0x170, "#3920535073", Kind::Bool, 1, 0, nullptr},
    {0x174, "#2524595722", Kind::Bool, 1, 0, nullptr},
    {0x178, "#2802139207", Kind::Bool, 0, 0, nullptr},
    {0x17C, "#3259021936", Kind::Bool, 1, 0, nullptr},
    {0x180, "#3854624317", Kind::Bool, 1, 0, nullptr},
    {0x184, "#1233445831", Kind::Bool, 1, 0, nullptr},
    {0x188, "#2142944763", Kind::Bool, 1, 0, nullptr},
    {0x18C, "#240558028", Kind::Bool, 1, 0, nullptr},
    {0x190, "#3024579679", Kind::Bool, 1, 0, nullptr},
    {0x194, "#3550113837", Kind::Bool, 1, 0, nullptr},
    {0x198, "#221055217", Kind::Bool, 1, 0, nullptr},
    {0x19C, "#1252605993", Kind::Bool, 1, 0, nullptr},
    {0x1A0, "#1146796285", Kind::Bool, 1, 0, nullptr},
    {0x1A4, "#2508825755", Kind::Bool, 1, 0, nullptr},
    {0x1A8, "#1116573389", Kind::Bool, 1, 0, nullptr},
    {0x1AC, "#1490980791", Kind::Bool, 1, 0, nullptr},
    {0x1B0, "#846056462", Kind::Bool, 1, 0, nullptr},
    {0x1B4, "#1773027095", Kind::Bool, 1, 0, nullptr},
    {0x1B8, "#1331517717", Kind::U32, 0x431, 0, nullptr},
    {0x1BC, "#3274127707", Kind::U32, 4, 0, nullptr},
    {0x1C0, "#835791563", Kind::U32, 0, 0, nullptr},
    {0x1C4, "#3309548659", Kind::U32, 0, 0, nullptr},
    {0x1C8, "#1626813327", Kind::U64, 0, 0, nullptr},
    {0x1D0, "#3046934127", Kind::Bool, 0, 0, nullptr},
    {0x1D4, "#3439913997", Kind::Bool, 1, 0, nullptr},
    {0x1D8, "#465486434", Kind::Text, 0, 512, "C:\\BrvPipelines\\"},
    {0x3D8, "#2652059704", Kind::Bool, 0, 0, nullptr},
};
static_assert(sizeof kSettings / sizeof kSettings[0] == 56);

// A bool setting is a whole 32-bit word: the DMA queue setting, for one,
// tells the value 1 from other non-zero values.
Platform::SettingType TypeOf(Kind kind) {
    // U32 leaves the switch and shares the final return, so a kind without a case of its own is
    // read as an unsigned 32-bit word.
    switch (kind) {
    case Kind::Bool: return Platform::SettingUint32;
    case Kind::I32: return Platform::SettingInt32;
    case Kind::U64: return Platform::SettingUint64;
    case Kind::Text: return Platform::SettingString;
    case Kind::U32: break;
    }
    return Platform::SettingUint32;
}

// Reads one value by name and scope; a missing value leaves the destination
// as it was. The platform's public interface reads only two scopes, so the
// operating-system device's own reader is asked where it is reachable.
bool ReadValue(Platform::IDevice* device, const char* name, uint32_t scope, Platform::SettingType type, void* out,
               uint32_t size) {
    // When a base device exists its answer is final, and the public reader is not tried after a
    // failure.
    if (auto* base = device->BaseDevice()) {
        return base->ReadSettingInternal(name, type, out, scope, size);
    }
    // The public path serves scope 0 and non-text values only. Without a base device, text
    // settings therefore keep their defaults and the scope 1 value in Read counts as absent.
    if (scope != 0 || type == Platform::SettingString) {
        return false;
    }
    return device->ReadSetting(name, false, type, out) == Platform::Success;
}

} // namespace

void GpuSettings::SetDefaults() {
    // Clearing first matters for text: strncpy copies at most textSize - 1 bytes, so the last byte
    // stays zero and the string is terminated.
    std::memset(bytes_, 0, sizeof bytes_);
    for (const Setting& s : kSettings) {
        switch (s.kind) {
        case Kind::Text: std::strncpy(reinterpret_cast<char*>(bytes_ + s.offset), s.defaultText, s.textSize - 1); break;
        case Kind::U64: std::memcpy(bytes_ + s.offset, &s.defaultValue, sizeof(uint64_t)); break;
        default: SetWord(s.offset, static_cast<uint32_t>(s.defaultValue)); break;
        }
    }
}

// Matches only the start of a setting; an offset inside a text, such as 0x058, gives null.
const char* GpuSettings::KeyAt(uint32_t offset) {
    for (const Setting& s : kSettings) {
        if (s.offset == offset) {
            return s.key;
        }
    }
    return nullptr;
}

// The order of the steps is the precedence: defaults, the two platform values, the application's
// changes, the values stored under the table's keys, then the KeepEmptyHeaps rule.
void GpuSettings::Read(Platform::IDevice* device, uint32_t applicationId) {
    SetDefaults();
    if (device == nullptr) {
        return;
    }
    // The platform's two public words keep their values inside the
    // platform; the driver only needs to know whether adjustments stay on.
    uint32_t corvask = 1;
    // The variable starts at 1, so an absent value leaves adjustments on; only a stored 0 turns
    // them off.
    ReadValue(device, "CorvaskAI", 1, Platform::SettingBool, &corvask, sizeof corvask);
    if (corvask == 0) {
        SetWord(AppAdjustments, 0);
    }
    // Starts from the current word and is written back only after a successful read, so a stored
    // AppDetectEnable overrides the result of the step above, in either direction.
    uint32_t detect = Word(AppAdjustments);
    if (ReadValue(device, "AppDetectEnable", 0, Platform::SettingBool, &detect, sizeof detect)) {
        SetWord(AppAdjustments, detect);
    }
    // The flags are or-ed into the default of 1: application 1 gets 3, application 3 gets 5 and
    // application 4 gets 13. A value stored under the setting's own key replaces the whole word in
    // the loop below, these bits included.
    switch (applicationId) {
    case 1:
        SetWord(CopyClearFlags, Word(CopyClearFlags) | 2u);
        SetWord(PrivateDisplayImageFlag, 1);
        break;
    case 3: SetWord(CopyClearFlags, Word(CopyClearFlags) | 4u); break;
    case 4: SetWord(CopyClearFlags, Word(CopyClearFlags) | 0xCu); break;
    default: break;
    }
    for (const Setting& s : kSettings) {
        if (s.kind == Kind::Text) {
            // Has to be at least as large as the largest textSize in the table, 512 at present.
            char text[512] = {};
            if (ReadValue(device, s.key, 0, Platform::SettingString, text, s.textSize)) {
                // Terminates the text whatever the reader returned, so Text() can hand out a plain
                // C string.
                text[s.textSize - 1] = '\0';
                std::memcpy(bytes_ + s.offset, text, s.textSize);
            }
            continue;
        }
        // Copying in and out uses the first size bytes of the variable both ways, so a 4-byte
        // setting never touches its neighbour in the block.
        uint64_t value = 0;
        const uint32_t size = s.kind == Kind::U64 ? 8 : 4;
        std::memcpy(&value, bytes_ + s.offset, size);
        if (ReadValue(device, s.key, 0, TypeOf(s.kind), &value, size)) {
            std::memcpy(bytes_ + s.offset, &value, size);
        }
    }
    // Comes after the loop because a stored value may have changed the adjustments word. It needs
    // exactly 1, not just non-zero, and overrides a stored KeepEmptyHeaps.
    if (Word(AppAdjustments) == 1 && applicationId == 2) {
        SetWord(KeepEmptyHeaps, 1);
    }
}

} // namespace Gr
