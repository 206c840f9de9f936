// mfreadwrite.dll: the source reader over a camera.
#include "SourceReader.h"

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI
MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes, IMFSourceReader** reader) {
    if (!source || !reader) return E_POINTER;
    // NewSourceReader sets hr on every path, so the caller gets its specific failure along with a
    // null reader.
    HRESULT hr = S_OK;
    *reader = mediafoundation::NewSourceReader(source, attributes, &hr);
    return hr;
}
