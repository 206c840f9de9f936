#pragma once
// A colour render target of this generation: one mip level and a slice
// range of an image. Creation builds the packets that program one target
// slot; binding copies them into the draw engine's stream, moved to the
// slot's registers. Images of this layer carry no compression metadata yet,
// so a view never reloads fast-clear values and every layout writes the
// same packets.
#include "gfxip/BlitImage.h"
#include "gfxip/TargetViewCreateInfo.h"

#include <cstdint>

namespace Platform {
class ColorTargetView;
class Device;
} // namespace Platform

namespace GfxIp {
class ViewImage;
}

namespace Ardo4 {

class CmdStream;
struct Settings;

class ColorTargetView {
public:
    // Register offsets of the slot-0 packets (context registers 0xA000 +).
    static constexpr uint32_t RegBase = 0x318;
    static constexpr uint32_t RegInfo = 0x31C;
    static constexpr uint32_t RegAttrib = 0x31D;
    static constexpr uint32_t RegWindow = 0x90;
    static constexpr uint32_t RegPitch = 0x1E8;
    // Registers of one slot lie this many apart.
    static constexpr uint32_t SlotStride = 15;
    static constexpr uint32_t InfoMask = 0xFC0FFFFF;
    static constexpr uint32_t ImageDwords = 38;
    static constexpr uint32_t PlainDwords = 29;

    // flags bits.
    static constexpr uint32_t FlagAddressesFilled = 1u << 1;
    static constexpr uint32_t FlagInternal = 1u << 6;
    // The view's mip carries per-mip metadata (rebinding another view then
    // flushes the targets); set once images describe their metadata.
    static constexpr uint32_t FlagFlushOnChange = 1u << 7;

    // Create-info flag bits of the views a caller makes itself.
    static constexpr uint32_t CreateBufferView = 1u << 0;
    static constexpr uint32_t CreateBakeAddresses = 1u << 1;

    ColorTargetView(const ::Platform::Device* device, const Settings& settings,
                    const GfxIp::ColorTargetViewCreateInfo& info, const GfxIp::ColorTargetViewInternalInfo& internal);

    // The platform's handle of a view is this layer's object.
    static const ColorTargetView* Of(const ::Platform::ColorTargetView* view) {
        return reinterpret_cast<const ColorTargetView*>(view);
    }

    // Writes the slot's packets for the layout and returns the end.
    uint32_t* WriteCommands(uint32_t slot, GfxIp::ImageLayout layout, CmdStream& stream, uint32_t* space) const;
    // Bound in a layout that keeps the data compressed, a view of an image
    // with colour compression state has the image refresh the state of its
    // mip and slices (set unless the view is internal).
    void UpdateFastClearState(GfxIp::ImageLayout layout, CmdStream& stream) const;

    const uint32_t* RegisterImage() const { return image_; }
    uint32_t Flags() const { return flags_; }
    const GfxIp::ViewImage* Image() const { return viewImage_; }
    uint32_t MipLevel() const { return mip_; }
    uint32_t Format() const { return format_; }

private:
    void InitRegisters(const ::Platform::Device* device, const Settings& settings,
                       const GfxIp::ColorTargetViewCreateInfo& info);
    // Register 0x318: the image's base address; false without bound memory.
    bool FillAddresses(uint32_t* image) const;

    uint32_t flags_ = 0;
    const GfxIp::ViewImage* viewImage_;
    uint32_t format_;
    uint32_t aspect_;
    uint32_t mip_;
    uint32_t firstSlice_ = 0;
    uint32_t sliceCount_ = 0;
    uint32_t zOffset_ = 0;
    uint32_t zRange_ = 0;
    uint32_t image_[ImageDwords] = {};
};

} // namespace Ardo4
