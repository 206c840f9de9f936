#pragma once
// One window of the region capture list: its handle, title and program.
// The page stores the chosen window for the recording host before it sends
// a region command.
#include <QString>

#include <functional>

#include "BaseUiModel.h"

namespace UI_Dvr {

class DvrRegionModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(int hWnd READ hWnd WRITE setHWnd NOTIFY metaChanged)
    Q_PROPERTY(QString buttonText READ buttonText WRITE setButtonText NOTIFY metaChanged)
    Q_PROPERTY(QString exeFullPath READ exeFullPath WRITE setExeFullPath NOTIFY metaChanged)

public:
    // Stores the window handle for the host; false when it was not stored.
    using HandleWriter = std::function<bool(int handle)>;

    DvrRegionModel(QObject* parent, HandleWriter writer);

    int hWnd() const { return hWnd_; }
    void setHWnd(int value);
    QString buttonText() const { return buttonText_; }
    void setButtonText(const QString& value);
    QString exeFullPath() const { return exeFullPath_; }
    void setExeFullPath(const QString& value);

signals:
    void metaChanged();

public slots:
    // True when `RegionCaptureHandle` now names this window; the page sends
    // its region command only then, or the host would capture the window of
    // the previous value.
    bool setRegKey();

private:
    HandleWriter writer_;
    int hWnd_ = 0;
    QString buttonText_;
    QString exeFullPath_;
};

} // namespace UI_Dvr
