#pragma once
// The rules that decide which top-level windows region capture offers, how
// a process image path in device form becomes a drive-letter path, and the
// icon helpers of the window list's image provider. Free of system calls so
// each rule can be checked on its own.
#include <QImage>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace UI_Dvr {

// What the list reads of one top-level window.
struct RegionWindowFacts {
    bool visible = false;
    bool shellOrDesktop = false;
    bool hasParentOrOwner = false;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    QString title;
    int width = 0;
    int height = 0;
    QString className;
    bool cloaked = false;
};

// True when the window is offered for region capture.
bool IsRegionCandidate(const RegionWindowFacts& window);

// A drive letter with its colon and the device name it stands for, in the
// system's drive order.
using DriveDevice = std::pair<QString, QString>;

// The path in drive-letter form, or unchanged when no drive's device name
// begins it (followed by a backslash).
QString DriveLetterPath(const QString& devicePath, const std::vector<DriveDevice>& drives);

// Leaves an icon whose alpha never falls below a colour value as it is;
// otherwise premultiplies every pixel's colours by its alpha.
void CorrectIconAlpha(QImage* image);

// An icon id: the decimal window handle followed by "file:///" and the
// program's path.
struct RegionIconId {
    uint32_t window = 0;
    // From the last "file:///" on, "file:///" included; empty without one.
    QString filePart;
};
RegionIconId ParseRegionIconId(const QString& id);

} // namespace UI_Dvr
