#pragma once
// The running application's window pictures, as its frame export writes
// them: what changed between two, and a bounded wait for the next one.
#include <QImage>
#include <QString>

#include <filesystem>
#include <system_error>

#include "testsupport/WaitFor.h"

namespace apptest {

// Pixels that differ between two pictures of the same size; -1 when either
// cannot be read or the sizes differ.
inline int Changed(const std::filesystem::path& a, const std::filesystem::path& b) {
    const QImage first = QImage(QString::fromStdString(a.string())).convertToFormat(QImage::Format_ARGB32);
    const QImage second = QImage(QString::fromStdString(b.string())).convertToFormat(QImage::Format_ARGB32);
    if (first.isNull() || first.size() != second.size()) return -1;
    int changed = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (first.pixel(x, y) != second.pixel(x, y)) ++changed;
        }
    }
    return changed;
}

// Waits until the window's picture has changed from the one kept as `before`
// (the window redraws after the step) and keeps it as `after`; the picture
// is replaced whole, so every copy is a complete file.
inline bool WaitForNewPicture(const std::filesystem::path& picture, const std::filesystem::path& before,
                              const std::filesystem::path& after) {
    return valtor::test::WaitFor(10000, [&] {
        std::error_code ignored;
        return std::filesystem::copy_file(picture, after, std::filesystem::copy_options::overwrite_existing, ignored) &&
               Changed(after, before) > 0;
    });
}

} // namespace apptest
