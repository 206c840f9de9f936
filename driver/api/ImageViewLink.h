#pragma once

namespace Gr {

// What an image tells the views made on it: its memory changed (the views
// build their descriptors again), or the image is gone (the views forget
// it). A view is on its image's list from its creation to its destruction.
class ImageViewLink {
public:
    virtual void RefreshDescriptors() = 0;
    virtual void ImageGone() = 0;

    ImageViewLink* nextView = nullptr;

protected:
    ~ImageViewLink() = default;
};

} // namespace Gr
