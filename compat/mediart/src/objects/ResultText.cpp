#include "ResultText.h"

namespace mediart {

const char16_t* ResultText(MediaResultCode result) {
    switch (result) {
    case MediaResult::Ok: return u"NQS_OK";
    case MediaResult::Failed: return u"NQS_FAIL";
    case MediaResult::Unexpected: return u"NQS_UNEXPECTED";
    case MediaResult::InvalidArgument: return u"NQS_INVALID_ARG";
    case MediaResult::OutOfMemory: return u"NQS_OUT_OF_MEMORY";
    case MediaResult::NullPointer: return u"NQS_INVALID_POINTER";
    case MediaResult::NotImplemented: return u"NQS_NOT_IMPLEMENTED";
    case MediaResult::NotSupported: return u"NQS_NOT_SUPPORTED";
    case MediaResult::NotInitialized: return u"NQS_NOT_INITIALIZED";
    case MediaResult::WrongState: return u"NQS_WRONG_STATE";
    case MediaResult::EndOfStream: return u"NQS_EOF";
    case MediaResult::Repeat: return u"NQS_REPEAT";
    case MediaResult::InputFull: return u"NQS_INPUT_FULL";
    case MediaResult::AlsoAccepted: return u"NQS_ALSO_ACCEPTED";
    case MediaResult::Busy: return u"NQS_BUSY";
    case MediaResult::Abort: return u"NQS_ABORT";
    default: return u"NQS_UNKNOWN_ERROR";
    }
}

} // namespace mediart
