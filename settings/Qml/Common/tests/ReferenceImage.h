#pragma once

#include <QObject>
#include <QString>

// Compares a grabbed picture with the reference picture kept in the
// repository. With VALTOR_UPDATE_REFERENCE=1 in the environment the grabbed
// picture becomes the new reference instead.
class ReferenceImage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)
    Q_PROPERTY(QString referenceDir READ referenceDir CONSTANT)

public:
    // Pictures of this run go to artefactDir, the kept ones are in referenceDir.
    ReferenceImage(QString artefactDir, QString referenceDir, QObject* parent);

    QString artefactDir() const;
    QString referenceDir() const;

    // The number of pixels whose channels differ by more than the tolerance;
    // -1 when either picture cannot be read or their sizes differ.
    Q_INVOKABLE int differingPixels(const QString& actualPath, const QString& referencePath, int tolerance) const;
    // The colour of one pixel of a saved picture, as "#aarrggbb"; empty when
    // the file cannot be read or the pixel lies outside it.
    Q_INVOKABLE QString pixelAt(const QString& path, int x, int y) const;

private:
    QString m_artefactDir;
    QString m_referenceDir;
};
