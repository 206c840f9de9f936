#pragma once
// The running application's window pictures, as its frame export writes
// them: what changed between two, and a bounded wait for the next one.
#include <QImage>
#include <QString>

#include <cstdlib>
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

// Pixels of the first `rows` rows whose channels differ by more than
// `tolerance` from the reference picture; -1 when either cannot be read, the
// sizes differ or the picture is shorter than `rows`.
inline int RowsDiffering(const std::filesystem::path& actual, const std::filesystem::path& reference, int rows,
                         int tolerance = 24) {
    const QImage a = QImage(QString::fromStdString(actual.string())).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(QString::fromStdString(reference.string())).convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || a.size() != b.size() || a.height() < rows) return -1;
    int differing = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    return differing;
}

// Pixels of the whole picture that differ from the reference as above.
inline int Differing(const std::filesystem::path& actual, const std::filesystem::path& reference, int tolerance = 24) {
    const QImage a(QString::fromStdString(actual.string()));
    return a.isNull() ? -1 : RowsDiffering(actual, reference, a.height(), tolerance);
}

// Waits until the window's picture, kept as `copy`, has its first `rows` rows
// within `slack` pixels of the reference; `differing` holds the last count.
inline bool WaitForRowsLike(const std::filesystem::path& picture, const std::filesystem::path& copy,
                            const std::filesystem::path& reference, int rows, int slack, int* differing) {
    return valtor::test::WaitFor(10000, [&] {
        std::error_code ignored;
        if (!std::filesystem::copy_file(picture, copy, std::filesystem::copy_options::overwrite_existing, ignored))
            return false;
        *differing = RowsDiffering(copy, reference, rows);
        return *differing >= 0 && *differing <= slack;
    });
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
