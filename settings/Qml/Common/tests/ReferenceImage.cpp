/*
 * Judges pictures by their raw channel values once both are in the same 32-bit format. The grabbed
 * picture is loaded first, so one that cannot be read gives -1 before any reference is replaced.
 */
#include "ReferenceImage.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <utility>

ReferenceImage::ReferenceImage(QString artefactDir, QString referenceDir, QObject* parent)
    : QObject(parent), m_artefactDir(std::move(artefactDir)), m_referenceDir(std::move(referenceDir)) {}

QString ReferenceImage::artefactDir() const {
    // The folder is made on each read, so a grab can be saved there at once.
    QDir().mkpath(m_artefactDir);
    return m_artefactDir;
}

QString ReferenceImage::referenceDir() const { return m_referenceDir; }

int ReferenceImage::differingPixels(const QString& actualPath, const QString& referencePath, int tolerance) const {
    const QImage actual = QImage(actualPath).convertToFormat(QImage::Format_ARGB32);
    if (actual.isNull()) return -1;
    if (qEnvironmentVariableIntValue("VALTOR_UPDATE_REFERENCE") == 1) {
        QFile::remove(referencePath);
        // A saved reference counts as a match with 0 differing pixels; a failed save gives -1.
        return actual.save(referencePath) ? 0 : -1;
    }
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
    if (reference.isNull() || reference.size() != actual.size()) return -1;
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* r = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // With a tolerance of 2, channel values 100 and 102 match while 100 and 103 differ. A
            // pixel counts once, however many of its channels differ.
            if (std::abs(qRed(a[x]) - qRed(r[x])) > tolerance || std::abs(qGreen(a[x]) - qGreen(r[x])) > tolerance ||
                std::abs(qBlue(a[x]) - qBlue(r[x])) > tolerance || std::abs(qAlpha(a[x]) - qAlpha(r[x])) > tolerance)
                ++differing;
        }
    }
    return differing;
}

QString ReferenceImage::pixelAt(const QString& path, int x, int y) const {
    const QImage image(path);
    if (image.isNull() || !image.valid(x, y)) return QString();
    return image.pixelColor(x, y).name(QColor::HexArgb);
}
