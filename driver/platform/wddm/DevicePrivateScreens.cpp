// The device's private screens: up to six, each numbered by the device (the
// numbers count down) with an id hashed from its descriptor and number.
#include "core/AllocCallbacks.h"
#include "core/MetroHash64.h"
#include "wddm/Device.h"
#include "wddm/PrivateScreen.h"

#include <cstring>
#include <new>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr Result ErrorTooManyPrivateScreens = -75;

// The screen and its format list in one block.
struct PrivateScreenBlock {
    ::Platform::SwizzledFormat formats[::Platform::PrivateScreen::FormatTableSize];
    alignas(PrivateScreen) uint8_t screen[sizeof(PrivateScreen)];
};

// Eight-bit blue first with one alpha, and 32, 38 and 42 in either order.
constexpr ::Platform::SwizzledFormat kFormats[] = {
    {8, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleOne}},
    {32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}},
    {38, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}},
    {32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}},
    {38, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}},
    {42, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}},
};

} // namespace

Result Device::CreatePrivateScreen(const PrivateScreenDescription& description, uint32_t* number) {
    if (number == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // Slots emptied by a destruction are filled again, so six screens can
    // always be had.
    uint32_t slot = MaxPrivateScreenSlots;
    for (uint32_t i = 0; i < MaxPrivateScreenSlots && slot == MaxPrivateScreenSlots; ++i) {
        slot = privateScreens_[i] == nullptr ? i : slot;
    }
    if (privateScreenCount_ >= MaxPrivateScreenSlots || slot == MaxPrivateScreenSlots) {
        return ErrorTooManyPrivateScreens;
    }
    PrivateScreenDescription copy = description;
    copy.number = nextPrivateScreenNumber_;
    const uint32_t length =
        copy.descriptorLength < PrivateScreenDescriptorSize ? copy.descriptorLength : PrivateScreenDescriptorSize;
    uint8_t hashed[PrivateScreenDescriptorSize + 4];
    std::memcpy(hashed, copy.descriptor, length);
    std::memcpy(hashed + length, &copy.number, 4);
    copy.id = ::Platform::MetroHash64::Hash64(hashed, length + 4);
    copy.numberCopy = copy.number;
    copy.kind = 2;

    auto* block = static_cast<PrivateScreenBlock*>(::Platform::AllocateZeroed(
        GetAllocCallbacks(), sizeof(PrivateScreenBlock), alignof(PrivateScreenBlock), ::Platform::AllocInternal));
    if (block == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    ::Platform::PrivateScreenCreateInfo info{};
    info.screenId = copy.number;
    info.properties = copy.properties;
    info.properties.formatCapacity = ::Platform::PrivateScreen::FormatTableSize;
    info.properties.formats = block->formats;
    auto* screen = new (block->screen) PrivateScreen(this, info, copy.displayId);
    screen->SetDescription(copy);
    for (const ::Platform::SwizzledFormat& f : kFormats) {
        screen->AddSupportedFormat(::Platform::PrivateScreen::PackFormat(f));
    }
    privateScreens_[slot] = screen;
    ++privateScreenCount_;
    --nextPrivateScreenNumber_;
    *number = copy.number;
    AnnounceScreenChange();
    return ::Platform::Success;
}

Result Device::DestroyPrivateScreen(uint32_t number) {
    for (uint32_t i = 0; i < MaxPrivateScreenSlots; ++i) {
        PrivateScreen* screen = privateScreens_[i];
        if (screen == nullptr || screen->Number() != number) {
            continue;
        }
        // Whoever holds the screen hears of it while it still exists.
        const ::Platform::PrivateScreenCallbacks& callbacks = ScreenCallbacks();
        if (screen->Owner() != nullptr && callbacks.screenRemoved != nullptr) {
            callbacks.screenRemoved(screen->Owner());
        }
        // An enabled screen is given back to the kernel driver first.
        const Result r = screen->IsEnabled() ? screen->Disable() : ::Platform::Success;
        void* block = reinterpret_cast<uint8_t*>(screen) - offsetof(PrivateScreenBlock, screen);
        screen->~PrivateScreen();
        ::Platform::Release(GetAllocCallbacks(), block);
        privateScreens_[i] = nullptr;
        --privateScreenCount_;
        AnnounceScreenChange();
        return r;
    }
    return ::Platform::ErrorUnavailable;
}

Result Device::EnumeratePrivateScreens(uint32_t* count,
                                       ::Platform::IPrivateScreen* screens[::Platform::MaxPrivateScreens]) {
    if (count == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (screens != nullptr) {
        for (uint32_t i = 0; i < MaxPrivateScreenSlots; ++i) {
            screens[i] = privateScreens_[i];
        }
    }
    *count = privateScreenCount_;
    return ::Platform::Success;
}

// The client lists the screens again when it hears of the change; a device
// that is ending has forgotten its client first, so nobody hears of the
// screens it takes along.
void Device::AnnounceScreenChange() const {
    const ::Platform::PrivateScreenCallbacks& callbacks = ScreenCallbacks();
    if (callbacks.displayChanged != nullptr) {
        callbacks.displayChanged(callbacks.userData);
    }
}

void Device::DestroyPrivateScreens() {
    for (PrivateScreen* screen : privateScreens_) {
        if (screen != nullptr) {
            (void)DestroyPrivateScreen(screen->Number());
        }
    }
}

} // namespace Wddm
