#pragma once
// The numbered messages that become user notifications: which ids exist,
// which are toasted and stored, their category, the page each opens and the
// text each is built to (translated in the context "Runtime::Notifications").
#include <QByteArrayList>
#include <QString>

namespace Runtime {

// What a message text may be built from besides its id.
struct MessageInputs {
    QByteArrayList parameters; // of the last message that carried any
    QString recorderText; // with the last recording-host message
    bool workstation = false; // product type 2
    QString overlayHotkeyText; // the text of the overlay's hotkey
    QString adapterName; // message 59: the maker's primary GPU, empty when none
    int adapterBus = 255;
    bool hasGpu = true;
};

namespace NotificationMessages {

// In the list of ids the runtime knows (text not looked at).
bool IsListed(int msgId);
// Toasted and stored.
bool IsInToastSet(int msgId);
// Listed and its text, built now, is not empty.
bool IsKnown(int msgId, const MessageInputs& inputs);
// "Error", "Warning" or "General", translated.
QString GetCategory(int msgId);
// The component id of the page the message opens; 0 for none.
int GetAppId(int msgId);
// Empty for an id outside the list or a parameter that does not fit.
QString GetMessageText(int msgId, const MessageInputs& inputs);

} // namespace NotificationMessages
} // namespace Runtime
