#pragma once
// The source reader over a camera's media source.
#include "mediafoundation/mfapi.h"

namespace mediafoundation {

// Null with the failure in `hr` when the source is not a camera of ours.
IMFSourceReader* NewSourceReader(IMFMediaSource* source, IMFAttributes* attributes, HRESULT* hr);

} // namespace mediafoundation
