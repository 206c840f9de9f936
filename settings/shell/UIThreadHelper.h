#pragma once

#include <QObject>

#include "EventManagerClient.h"

// Lets qt_metacast answer "Core::EventManagerClient" with the client base.
Q_DECLARE_INTERFACE(Core::EventManagerClient, "Core::EventManagerClient")

namespace UI_Common {

// Carries an event of the event manager, dispatched on the main thread, over
// to the UI thread and hands it to its owner there. The main thread waits
// until the owner has handled it, so the record on its stack stays valid.
// Must be constructed on the UI thread: its thread decides where onEvent runs.
class UIThreadHelper : public QObject, public Core::EventManagerClient {
    Q_OBJECT
    Q_INTERFACES(Core::EventManagerClient)

public:
    explicit UIThreadHelper(Core::EventManagerClient* owner);
    ~UIThreadHelper() override;

    int OnEvent(const EventArgs* args) override;

signals:
    void event(const EventArgs* args);

public slots:
    bool onEvent(const EventArgs* args);

private:
    Core::EventManagerClient* m_owner;
};

} // namespace UI_Common
