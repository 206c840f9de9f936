#pragma once
// The cameras (through Media Foundation) and microphones (through the audio
// endpoints) the global recording page offers, as choice lists whose
// selection follows the names stored in the recorder key.
#include <QList>
#include <QObject>
#include <QString>

#include "mediafoundation/mfapi.h"

namespace UI_Dvr {

class DvrCaptureDevices {
public:
    // The two Media Foundation modules; either may be null.
    DvrCaptureDevices(void* platform, void* sources) : platform_(platform), sources_(sources) {}

    // The named sources in enumeration order (ivalue the source's number);
    // the last one named `stored` (any case) is the result, else -1.
    int EnumerateVideoCaptureDevices(QObject* parent, QList<QObject*>* list, const QString& stored);
    // The active capture endpoints (ivalue their number + 1), led by a
    // Default entry (ivalue 0) when the default one is among them; the
    // first named `stored` is the result, else Default for an empty name,
    // else -1. `defaultPosition` gets the default endpoint's ivalue or -1.
    static int EnumerateAudioCaptureDevices(QObject* parent, QList<QObject*>* list, const QString& stored,
                                            int* defaultPosition);

private:
    bool Resolve();

    void* platform_;
    void* sources_;
    bool resolved_ = false;
    PFN_MFCreateAttributes createAttributes_ = nullptr;
    PFN_MFEnumDeviceSources enumDeviceSources_ = nullptr;
};

} // namespace UI_Dvr
