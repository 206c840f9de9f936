#include "capture/KZRDSurface.h"

#include <utility>

#include "capture/FormatGeneration.h"

namespace {

// The desktop's size in the texture's orientation; a square texture keeps it.
void Orient(int32_t a, int32_t b, int32_t& width, int32_t& height) {
    if ((a > b && width < height) || (b > a && height < width)) std::swap(width, height);
}

struct Rect {
    int32_t x, y, w, h;
};

// The centred rectangle of the desktop's aspect inside the texture.
Rect AspectContent(int32_t a, int32_t b, int32_t width, int32_t height) {
    const double r = double(width) / double(height);
    if (double(a) / double(b) >= r) {
        const int32_t w = int32_t(double(b) * r);
        return {(a - w) / 2, 0, w, b};
    }
    const int32_t h = int32_t(double(a) / r);
    return {0, (b - h) / 2, a, h};
}

} // namespace

KZRDSurface::KZRDSurface(cl_mem image, int32_t textureWidth, int32_t textureHeight, int32_t rotation,
                         int32_t desktopWidth, int32_t desktopHeight, int32_t scalingType, int32_t renderMode,
                         const OverlayStateFlags& flags, bool privacy)
    : plane0_(std::make_unique<KZRDPlane>(image, 0, 0, textureWidth, textureHeight, 0, 0)), renderMode_(renderMode),
      flags_(flags), privacy_(privacy), rotation_(rotation), formatGeneration_(Pipelines::FormatGeneration::Current()) {
    PlaceDesktop(textureWidth, textureHeight, desktopWidth, desktopHeight, scalingType);
}

KZRDSurface::KZRDSurface(cl_mem image, int32_t textureWidth, int32_t textureHeight, int32_t rotation,
                         const Core::RegionRect& region, const Core::DesktopInfo& desktop, int32_t regionWidth,
                         int32_t regionHeight, int32_t scalingType, int32_t renderMode, const OverlayStateFlags& flags,
                         bool privacy)
    : plane0_(std::make_unique<KZRDPlane>(image, 0, 0, textureWidth, textureHeight, 0, 0)), renderMode_(renderMode),
      flags_(flags), privacy_(privacy), rotation_(rotation), formatGeneration_(Pipelines::FormatGeneration::Current()),
      region_(region), desktop_(std::make_unique<Core::DesktopInfo>(desktop)) {
    PlaceRegion(textureWidth, textureHeight, regionWidth, regionHeight, scalingType);
}

KZRDSurface::KZRDSurface(KZRDSurface& other)
    : renderMode_(other.renderMode_), flags_(other.flags_), privacy_(other.privacy_), rotation_(other.rotation_),
      formatGeneration_(other.formatGeneration_), memoryType_(other.memoryType_) {
    auto copy = [](const std::unique_ptr<KZRDPlane>& p) {
        return p ? std::make_unique<KZRDPlane>(nullptr, p->GetOffsetX(), p->GetOffsetY(), p->GetWidth(), p->GetHeight(),
                                               p->GetWidthPitch(), p->GetHeightPitch())
                 : nullptr;
    };
    plane0_ = copy(other.plane0_);
    plane1_ = copy(other.plane1_);
}

KZRDSurface::KZRDSurface(KZRDSurface& other, cl_mem picture) : KZRDSurface(other) {
    pts_ = other.pts_;
    region_ = other.region_;
    if (other.desktop_) desktop_ = std::make_unique<Core::DesktopInfo>(*other.desktop_);
    if (plane0_)
        plane0_ =
            std::make_unique<KZRDPlane>(picture, plane0_->GetOffsetX(), plane0_->GetOffsetY(), plane0_->GetWidth(),
                                        plane0_->GetHeight(), plane0_->GetWidthPitch(), plane0_->GetHeightPitch());
}

bool KZRDSurface::DescribePicture(cl_mem& image, cl_image_format& format, size_t& width, size_t& height) {
    nqs::NQSPlane* picture = GetPlaneAt(0);
    image = picture ? static_cast<cl_mem>(picture->GetNative()) : nullptr;
    return image && clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof format, &format, nullptr) == CL_SUCCESS &&
           clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr) == CL_SUCCESS &&
           clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr) == CL_SUCCESS;
}

KZRDSurface::~KZRDSurface() {
    if (memoryType_ == nqs::MemoryType::OpenCL) {
        if (plane0_ && plane0_->GetNative()) clReleaseMemObject(static_cast<cl_mem>(plane0_->GetNative()));
        if (conversionEvent_) clReleaseEvent(conversionEvent_);
    }
}

int32_t KZRDSurface::Acquire() { return references_.fetch_add(1) + 1; }

int32_t KZRDSurface::Release() {
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left > 1) return left;
    delete this;
    return 0;
}

MediaResultCode KZRDSurface::Convert(int32_t memoryType) {
    return memoryType == nqs::MemoryType::OpenCL ? MediaResult::Ok : MediaResult::NotSupported;
}

nqs::NQSPlane* KZRDSurface::GetPlaneAt(int32_t index) {
    if (index == 0) return plane0_.get();
    if (index == 1) return plane1_.get();
    return nullptr;
}

void KZRDSurface::SetConversionEvent(cl_event event) {
    if (conversionEvent_) clReleaseEvent(conversionEvent_);
    conversionEvent_ = event;
}

cl_event KZRDSurface::TakeConversionEvent() { return std::exchange(conversionEvent_, nullptr); }

void KZRDSurface::PlaceDesktop(int32_t a, int32_t b, int32_t desktopWidth, int32_t desktopHeight, int32_t scalingType) {
    int32_t w = desktopWidth;
    int32_t h = desktopHeight;
    Orient(a, b, w, h);
    Rect source{0, 0, a, b};
    // A desktop without a size has no aspect to keep or centre by.
    if (!(a <= w && b <= h) && w > 0 && h > 0) {
        if (scalingType == 0)
            source = {(a - w) / 2, (b - h) / 2, w, h};
        else if (scalingType == 2)
            source = AspectContent(a, b, w, h);
    }
    plane1_ = std::make_unique<KZRDPlane>(nullptr, source.x, source.y, source.w, source.h, w, h);
}

void KZRDSurface::PlaceRegion(int32_t a, int32_t b, int32_t regionWidth, int32_t regionHeight, int32_t scalingType) {
    const int32_t L = region_.left;
    const int32_t T = region_.top;
    int32_t W = desktop_->width;
    int32_t H = desktop_->height;
    Rect r{L, T, regionWidth, regionHeight};
    switch (rotation_) {
    case 90: r = {T, W - L - regionWidth, regionHeight, regionWidth}; break;
    case 180: r = {W - L - regionWidth, H - T - regionHeight, regionWidth, regionHeight}; break;
    case 270: r = {H - T - regionHeight, L, regionHeight, regionWidth}; break;
    default: break;
    }
    Orient(a, b, W, H);
    if ((a > W || b > H) && W > 0 && H > 0) {
        switch (scalingType) {
        case 0:
            r.x += (a - W) / 2;
            r.y += (b - H) / 2;
            break;
        case 1:
            r = {int32_t(r.x * (double(a) / W)), int32_t(r.y * (double(b) / H)), int32_t(r.w * (double(a) / W)),
                 int32_t(r.h * (double(b) / H))};
            break;
        case 2: {
            const Rect c = AspectContent(a, b, W, H);
            r = {int32_t(double(r.x) / W * c.w + c.x), int32_t(double(r.y) / H * c.h + c.y),
                 int32_t(double(r.w) / W * c.w), int32_t(double(r.h) / H * c.h)};
            break;
        }
        default:
            r.x = 0;
            r.y = 0;
            break;
        }
    }
    plane1_ = std::make_unique<KZRDPlane>(nullptr, r.x, r.y, r.w, r.h, r.w, r.h);
}
