#pragma once
// Models live on the UI thread and QML reads them there without a lock; the
// event manager calls their handlers on the main thread. A handler hands its
// change to the model's own thread (at once when it already runs there). The
// change is dropped when the model is gone before its thread takes it.
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace UI_Launcher {

template <typename Change> void RunOnModelThread(QObject* model, Change&& change) {
    if (QThread::currentThread() == model->thread())
        change();
    else
        QMetaObject::invokeMethod(model, std::forward<Change>(change), Qt::QueuedConnection);
}

} // namespace UI_Launcher
