// The kit's entry points over Ingest.
#include "Ingest.h"
#include "ftl/ftl.h"

using ftl::Ingest;

namespace {

// Answers null both for a null handle and for one without an Ingest, which the entry points turn
// into FTL_INVALID_HANDLE, or 0 bytes for media.
Ingest* Of(ftl_handle_t* handle) { return handle ? static_cast<Ingest*>(handle->priv) : nullptr; }

} // namespace

extern "C" {

ftl_status_t ftl_ingest_create(ftl_handle_t* handle, const ftl_ingest_params_t* params) {
    if (!handle || !params) return FTL_INVALID_PARAMETERS;
    // Cleared before the parameters are read, so that after a failed create the other calls find
    // no Ingest. An Ingest already held must be destroyed first, as its pointer is overwritten
    // here.
    handle->priv = nullptr;
    ftl::IngestSettings settings;
    const ftl_status_t status = ftl::ReadParameters(*params, &settings);
    if (status != FTL_SUCCESS) return status;
    handle->priv = new Ingest(std::move(settings));
    return FTL_SUCCESS;
}

ftl_status_t ftl_ingest_connect(ftl_handle_t* handle) {
    Ingest* ingest = Of(handle);
    return ingest ? ingest->Connect() : FTL_INVALID_HANDLE;
}

int ftl_ingest_send_media(ftl_handle_t* handle, ftl_media_type_t type, int64_t timestamp_us, const uint8_t* data,
                          int32_t length, int end_of_frame) {
    Ingest* ingest = Of(handle);
    return ingest ? ingest->Send(type, timestamp_us, data, length, end_of_frame != 0) : 0;
}

ftl_status_t ftl_ingest_disconnect(ftl_handle_t* handle) {
    Ingest* ingest = Of(handle);
    return ingest ? ingest->Disconnect() : FTL_INVALID_HANDLE;
}

ftl_status_t ftl_ingest_destroy(ftl_handle_t* handle) {
    Ingest* ingest = Of(handle);
    if (!ingest) return FTL_INVALID_HANDLE;
    delete ingest;
    // The destructor has disconnected by now; clearing the pointer makes a second destroy answer
    // FTL_INVALID_HANDLE.
    handle->priv = nullptr;
    return FTL_SUCCESS;
}
}
