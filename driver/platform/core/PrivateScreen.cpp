/*
 * Guards one display's operations with two flags: removed_, which is never cleared here, and
 * enabled_, which Enable and Disable change. A call is tested against the flags and then handed to
 * the matching Os operation; for state queries, enabling, disabling, blanking and presenting, the
 * answer passes through Removing, which can set removed_. Formats must be added before
 * GetProperties or ListsFormat can report them. Images take slots in a 16-entry table, and Present
 * accepts an image only while it is in that table.
 */
#include "core/PrivateScreen.h"

#include "core/Image.h"

#include <cstring>

namespace Platform {

namespace {

SwizzledFormat Entry(uint32_t format, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {format, {a, b, c, d}}; }

// One, x, y, z, w are 1-5.
const SwizzledFormat kFormats[PrivateScreen::FormatTableSize] = {
    Entry(8, 4, 3, 2, 1),  Entry(32, 2, 3, 4, 5), Entry(38, 2, 3, 4, 5), Entry(32, 4, 3, 2, 5),
    Entry(38, 4, 3, 2, 5), Entry(42, 2, 3, 4, 5), Entry(42, 4, 3, 2, 5), Entry(71, 2, 3, 4, 5),
};

} // namespace

// Copies the bytes as they lie in memory, so two packed values are equal only when the format and
// all four swizzle bytes match. The static assertion keeps the copy from leaving out part of the
// structure if it grows.
uint64_t PrivateScreen::PackFormat(const SwizzledFormat& format) {
    static_assert(sizeof(SwizzledFormat) == sizeof(uint64_t));
    uint64_t v = 0;
    std::memcpy(&v, &format, sizeof v);
    return v;
}

// The properties are copied by value, but properties_.formats still points at the caller's array,
// which has to stay valid while formats are added or read. The list counts as empty at first,
// whatever the array holds.
PrivateScreen::PrivateScreen(Device* device, const PrivateScreenCreateInfo& info)
    : device_(device), screenId_(info.screenId), properties_(info.properties) {
    (void)device_;
}

PrivateScreen::~PrivateScreen() {
    if (eventHandle_ != 0) {
        OsReleaseEvent(eventHandle_);
    }
    // Images that outlive the screen must not give their slot back to it.
    for (uint32_t i = 0; i < MaxImages; ++i) {
        // Only a slot filled through SetImageSlot is known to hold an Image. AddImage stores an
        // untyped pointer without setting the tied bit, so the cast must not be applied to it.
        if ((tiedImages_ & (1u << i)) != 0 && images_[i] != nullptr) {
            static_cast<Image*>(images_[i])->ForgetPrivateScreen();
        }
    }
    properties_.formats = nullptr;
}

// A removed screen answers -71 to everything first: removal is permanent,
// and enabling it again could not help.
Result PrivateScreen::Guard() const {
    if (removed_) {
        return ErrorScreenRemoved;
    }
    return enabled_ ? Success : ErrorScreenNotEnabled;
}

// Passes the result on unchanged, so callers can wrap an Os call directly. Once removed_ is set
// here, every later guarded call ends before it reaches the operating-system layer.
Result PrivateScreen::Removing(Result osResult) {
    if (osResult == ErrorScreenRemoved) {
        removed_ = true;
    }
    return osResult;
}

// Works in two steps: with a null out it returns the two counts, and with an out it copies the
// data. It needs no enabled screen, so an application can inspect a screen before taking it over.
Result PrivateScreen::GetProperties(uint64_t* formatCount, uint64_t* modeCount, PrivateScreenClientProperties* out) {
    if (removed_) {
        return ErrorScreenRemoved;
    }
    // The mode array has 32 entries, so a reported count of 40 is treated as 32 and the copy below
    // stays inside both arrays.
    const uint32_t modes = properties_.modeCount < 32 ? properties_.modeCount : 32;
    if (out == nullptr) {
        if (formatCount == nullptr || modeCount == nullptr) {
            return ErrorInvalidPointer;
        }
        *formatCount = formatCount_;
        *modeCount = modes;
        return Success;
    }
    // The counts passed in are the capacities of the caller's arrays. Too small a value fails
    // before anything is written to out; a null count skips its check and also its copy below.
    if ((formatCount != nullptr && *formatCount < formatCount_) || (modeCount != nullptr && *modeCount < modes)) {
        return ErrorInvalidMemorySize;
    }
    out->valueA = properties_.valueA;
    out->valueB = properties_.valueB;
    out->valueC = properties_.valueC;
    out->valueD = properties_.valueD;
    out->valueE = properties_.valueE;
    out->modeCount = modes;
    if (modeCount != nullptr) {
        std::memcpy(out->modes, properties_.modes, sizeof(ScreenMode) * modes);
    }
    if (formatCount != nullptr) {
        out->formatCount = formatCount_;
        // out->formats is an input: the caller points it at its own array before the call. When it
        // is null, only the count is returned.
        if (out->formats != nullptr && properties_.formats != nullptr) {
            std::memcpy(out->formats, properties_.formats, sizeof(SwizzledFormat) * formatCount_);
        }
    }
    out->kind = properties_.kind;
    out->tail = properties_.tail;
    out->refreshNumerator = properties_.refreshNumerator;
    out->refreshDenominator = properties_.refreshDenominator;
    out->minPowerRegionLength = properties_.minPowerRegionLength;
    return Success;
}

Result PrivateScreen::QueryState(void* out) {
    if (removed_) {
        return ErrorScreenRemoved;
    }
    if (out == nullptr) {
        return ErrorInvalidPointer;
    }
    return Removing(OsQueryState(out));
}

Result PrivateScreen::Enable(const void* parameters) {
    if (removed_) {
        return ErrorScreenRemoved;
    }
    if (enabled_) {
        return ErrorScreenAlreadyEnabled;
    }
    // enabled_ changes only after the operating-system layer succeeds, so a failed attempt can be
    // repeated without meeting the already-enabled error.
    const Result result = Removing(OsEnable(parameters));
    if (result == Success) {
        enabled_ = true;
    }
    return result;
}

Result PrivateScreen::Disable() {
    Result result = Guard();
    if (result != Success) {
        return result;
    }
    result = Removing(OsDisable());
    if (result == Success) {
        enabled_ = false;
    }
    return result;
}

Result PrivateScreen::Blank() {
    const Result result = Guard();
    return result != Success ? result : Removing(OsBlank());
}

Result PrivateScreen::Present(const void* presentInfo) {
    Result result = Guard();
    if (result != Success) {
        return result;
    }
    void* image = nullptr;
    if (presentInfo != nullptr) {
        // The present info is untyped at this level, so only its leading pointer is read, by
        // copying bytes.
        std::memcpy(&image, presentInfo, sizeof image);
    }
    if (image == nullptr) {
        return ErrorInvalidPointer;
    }
    bool ours = false;
    // Free slots hold null and a null image was refused above, so an empty slot can never match.
    for (void* mine : images_) {
        ours = ours || mine == image;
    }
    if (!ours) {
        return ErrorIncompatibleImage;
    }
    return Removing(OsPresent(presentInfo));
}

// The remaining operations pass a removal on without marking the screen.
Result PrivateScreen::GetScanLine(uint32_t* out) {
    const Result result = Guard();
    return result != Success ? result : OsGetScanLine(out);
}

Result PrivateScreen::QueryExtendedInfo(void* out, const void* record) {
    return removed_ ? ErrorScreenRemoved : OsQueryExtendedInfo(out, record);
}

Result PrivateScreen::GetSettings(PrivateScreenSettings* out) {
    const Result result = Guard();
    if (result != Success) {
        return result;
    }
    if (out == nullptr) {
        return ErrorInvalidPointer;
    }
    *out = settings_;
    return Success;
}

Result PrivateScreen::SetGammaRamp(const void* record) {
    const Result result = Guard();
    return result != Success ? result : OsSetGammaRamp(record);
}

Result PrivateScreen::SetPowerMode(uint32_t mode) {
    const Result result = Guard();
    return result != Success ? result : OsSetPowerMode(mode);
}

Result PrivateScreen::SetSettings(const PrivateScreenSettings& settings) {
    Result result = Guard();
    if (result != Success) {
        return result;
    }
    // The copy in settings_ follows only what the operating-system layer accepted. GetSettings
    // therefore returns the last successful settings, or zeros before the first.
    result = OsSetSettings(settings);
    if (result == Success) {
        settings_ = settings;
    }
    return result;
}

Result PrivateScreen::SetColorParameters(const void* record) {
    const Result result = Guard();
    return result != Success ? result : OsSetColorParameters(record);
}

Result PrivateScreen::SetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) {
    const Result result = Guard();
    return result != Success ? result : OsSetEventAfterVsync(event, a, b);
}

Result PrivateScreen::SetScreenOption(const void* record) {
    const Result result = Guard();
    return result != Success ? result : OsSetScreenOption(record);
}

Result PrivateScreen::EnableAudio(uint32_t enable) { return removed_ ? ErrorScreenRemoved : OsEnableAudio(enable); }

// Reports outside the table and entries already listed change nothing. Reporting format 32 with
// swizzle 2, 3, 4, 5 matches entry 1 and also adds entry 2, which is format 38 with the same
// swizzle; entry 3 brings entry 4 in the same way. This relies on each such pair being neighbours
// in the table.
void PrivateScreen::AddSupportedFormat(uint64_t swizzledFormat) {
    for (uint32_t i = 0; i < FormatTableSize; ++i) {
        if (PackFormat(kFormats[i]) != swizzledFormat || (formatsAdded_ & (1u << i)) != 0) {
            continue;
        }
        // With format 32 the same swizzle with format 38 comes along.
        const uint32_t last = kFormats[i].format == 32 && i + 1 < FormatTableSize ? i + 1 : i;
        for (uint32_t e = i; e <= last; ++e) {
            // The second entry of a pair may have been reported earlier by itself, so it is tested
            // again to keep the list free of duplicates.
            if ((formatsAdded_ & (1u << e)) != 0) {
                continue;
            }
            // The list is the caller's, of its stated capacity: never past it.
            if (properties_.formats == nullptr || formatCount_ >= properties_.formatCapacity) {
                return;
            }
            properties_.formats[formatCount_++] = kFormats[e];
            formatsAdded_ |= 1u << e;
        }
        return;
    }
}

bool PrivateScreen::ListsFormat(const SwizzledFormat& format) const {
    for (uint32_t i = 0; properties_.formats != nullptr && i < formatCount_; ++i) {
        if (PackFormat(properties_.formats[i]) == PackFormat(format)) {
            return true;
        }
    }
    return false;
}

bool PrivateScreen::AddImage(void* image) {
    uint32_t index = 0;
    if (!ReserveImageSlot(&index)) {
        return false;
    }
    images_[index] = image;
    return true;
}

// A set bit in imageSlots_ means taken. With bits 0 and 2 set, the scan stops at index 1. The
// slot's pointer stays null until the caller stores an image.
bool PrivateScreen::ReserveImageSlot(uint32_t* index) {
    for (uint32_t i = 0; i < MaxImages; ++i) {
        if ((imageSlots_ & (1u << i)) == 0) {
            imageSlots_ |= 1u << i;
            *index = i;
            return true;
        }
    }
    return false;
}

// Does not mark the slot taken, so the index should come from ReserveImageSlot; otherwise a later
// reservation could hand out the same slot.
void PrivateScreen::SetImageSlot(uint32_t index, Image* image) {
    if (index < MaxImages) {
        images_[index] = image;
        tiedImages_ |= 1u << index;
    }
}

void PrivateScreen::ReleaseImageSlot(uint32_t index) {
    if (index < MaxImages) {
        imageSlots_ &= ~(1u << index);
        tiedImages_ &= ~(1u << index);
        images_[index] = nullptr;
    }
}

} // namespace Platform
