#pragma once
// The windows region capture can record: the desktop's top-level
// application windows, then the windows hosted by the store applications'
// frames, each with its title and its program's path.
#include <windows.h>

#include <QString>
#include <QVector>

namespace UI_Dvr {

struct RegionWindowRecord {
    HWND window = nullptr;
    QString executablePath;
    QString title;
};

class RegionWindowList {
public:
    // Empties the list and collects the candidate windows again.
    void Refresh();
    const QVector<RegionWindowRecord>& Records() const { return records_; }

private:
    QVector<RegionWindowRecord> records_;
};

// The full path of the window's program, drive-letter form when a drive
// matches; empty when its process cannot be opened.
QString RegionWindowExecutablePath(HWND window);

} // namespace UI_Dvr
