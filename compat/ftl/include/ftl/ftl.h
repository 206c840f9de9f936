#pragma once
// The FTL ingest kit: one low-latency broadcast (H.264 video, Opus audio) to
// an ingest server. A handle is made from the ingest parameters, connected
// (the control channel's handshake proves the stream key without sending
// it), fed with media stamped in microseconds, and disconnected and
// destroyed. Calls on one handle may come from several threads.
#include <cstdint>

extern "C" {

typedef enum ftl_status_t {
    FTL_SUCCESS = 0,
    // A null handle or parameter, an empty host, a frame rate without a
    // positive numerator and denominator.
    FTL_INVALID_PARAMETERS = 1,
    // The key is not "<channel number>-<secret>".
    FTL_MALFORMED_STREAM_KEY = 2,
    FTL_UNSUPPORTED_CODEC = 3,
    FTL_UNKNOWN_HOST = 4,
    FTL_CONNECT_FAILED = 5,
    // The server did not answer within the kit's limit.
    FTL_NO_ANSWER = 6,
    // The server refused the stream key.
    FTL_KEY_REFUSED = 7,
    // The server answered something other than the protocol's next step.
    FTL_REFUSED = 8,
    FTL_ALREADY_CONNECTED = 9,
    FTL_NOT_CONNECTED = 10,
    FTL_INVALID_HANDLE = 11,
} ftl_status_t;

// Numbered as the kit numbers them.
typedef enum ftl_video_codec_t {
    FTL_VIDEO_NONE = 0,
    FTL_VIDEO_H264 = 2,
} ftl_video_codec_t;

typedef enum ftl_audio_codec_t {
    FTL_AUDIO_NONE = 0,
    FTL_AUDIO_OPUS = 1,
} ftl_audio_codec_t;

typedef enum ftl_media_type_t {
    FTL_AUDIO_DATA = 0,
    FTL_VIDEO_DATA = 1,
} ftl_media_type_t;

typedef struct ftl_handle_t {
    void* priv;
} ftl_handle_t;

typedef struct ftl_ingest_params_t {
    // "host" or "host:port" (the control port, 8084 without one).
    const char* ingest_hostname;
    // "<channel number>-<secret>".
    const char* stream_key;
    ftl_video_codec_t video_codec;
    ftl_audio_codec_t audio_codec;
    // Upper bound of the media rate in kbit/s; 0 sends as fast as it comes.
    int peak_kbps;
    int fps_num;
    int fps_den;
    const char* vendor_name;
    const char* vendor_version;
} ftl_ingest_params_t;

// Copies what it needs of the parameters; the handle is not connected yet.
ftl_status_t ftl_ingest_create(ftl_handle_t* handle, const ftl_ingest_params_t* params);
ftl_status_t ftl_ingest_connect(ftl_handle_t* handle);
// One audio packet, or one video NAL unit without its start code; the
// frame's last unit carries end_of_frame. Answers the bytes put on the wire
// (0 when not connected or the connection broke).
int ftl_ingest_send_media(ftl_handle_t* handle, ftl_media_type_t type, int64_t timestamp_us, const uint8_t* data,
                          int32_t length, int end_of_frame);
// Ends the broadcast; a handle not connected answers FTL_NOT_CONNECTED.
ftl_status_t ftl_ingest_disconnect(ftl_handle_t* handle);
// Frees the handle (disconnecting first when still connected).
ftl_status_t ftl_ingest_destroy(ftl_handle_t* handle);
}
