#pragma once
// The list behind the region capture page: one region model per window
// region capture can record, rebuilt whenever the page shows.
#include <QList>
#include <QObject>

#include "BaseUiModel.h"
#include "DvrRegionModel.h"

namespace UI_Dvr {

class RegionWindowList;

class DvrRegionCaptureModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> captureRegions READ captureRegions WRITE setCaptureRegions NOTIFY captureRegionsChanged)

public:
    // `windows` outlives the model; `writer` stores a chosen window's handle
    // (the recorder key's `RegionCaptureHandle` when left empty).
    DvrRegionCaptureModel(QObject* parent, RegionWindowList* windows, DvrRegionModel::HandleWriter writer = {});

    QList<QObject*> captureRegions() const { return captureRegions_; }
    void setCaptureRegions(const QList<QObject*>& regions);

    // False after a chosen window could not be stored, until one is: a
    // region command then would record the previously stored window.
    bool regionHandleStored() const { return handleStored_; }
    // False for a region command word while the chosen window is not stored.
    bool AllowsCommand(const QString& word) const;

signals:
    void captureRegionsChanged();
    // The chosen window could not be stored; no region capture starts.
    void regionHandleFailed(int hWnd);

public slots:
    void populateRegionCapture();

private:
    bool StoreHandle(int handle);

    RegionWindowList* windows_;
    DvrRegionModel::HandleWriter writer_;
    QList<QObject*> captureRegions_;
    bool handleStored_ = true;
};

} // namespace UI_Dvr
