/*
 * Encodes a text into a flat matrix of QR modules and counts the reads made of it.
 */
#include "FakeMobileModel.h"

#include <qrcodegen/qrcodegen.hpp>

int FakeMobileModel::GetQRMatrixValue(int i, int j) {
    // Reads outside the matrix count too, though they return 0.
    ++m_reads;
    if (i < 0 || j < 0 || i >= m_size || j >= m_size) return 0;
    // Rows lie one after another: with side 21, column 2 of row 1 is element 23.
    return m_modules[static_cast<size_t>(j) * m_size + i] ? 1 : 0;
}

void FakeMobileModel::RequestRepaint() {
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeText(m_text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    m_size = code.getSize();
    m_modules.assign(static_cast<size_t>(m_size) * m_size, false);
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x) m_modules[static_cast<size_t>(y) * m_size + x] = code.getModule(x, y);
    // The count starts anew with each encoding.
    m_reads = 0;
    emit qrImageSizeChanged();
    emit matrixReadsChanged();
}

void FakeMobileModel::setEmptyCode(int modules) {
    m_size = modules;
    m_modules.assign(modules > 0 ? static_cast<size_t>(modules) * modules : 0, false);
    emit qrImageSizeChanged();
}
