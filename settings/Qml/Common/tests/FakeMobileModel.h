#pragma once

#include <QObject>
#include <QString>

#include <vector>

// Test stand-in for the companion pairing model behind `mobileModel`: encodes
// its code text as a QR code and answers the module matrix as the real model
// does, rebuilding it once per RequestRepaint().
class FakeMobileModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int qrMatrixSize READ qrMatrixSize CONSTANT)
    Q_PROPERTY(int qrImageSize READ qrImageSize NOTIFY qrImageSizeChanged)
    Q_PROPERTY(QString codeText MEMBER m_text)
    Q_PROPERTY(int matrixReads MEMBER m_reads NOTIFY matrixReadsChanged)

public:
    using QObject::QObject;

    int qrMatrixSize() const { return 200; }
    int qrImageSize() const { return m_size; }

    Q_INVOKABLE int GetQRMatrixValue(int i, int j);
    Q_INVOKABLE void RequestRepaint();
    // A code of the given side whose every module is light, for the edge of a
    // model that reports no modules at all.
    Q_INVOKABLE void setEmptyCode(int modules);

signals:
    void qrImageSizeChanged();
    void matrixReadsChanged();

private:
    QString m_text;
    int m_size = 0;
    int m_reads = 0;
    std::vector<bool> m_modules;
};
