#pragma once
// One choice of a recording setting's list: the number the writers store for
// number settings (or a position), the text they store for text settings, and
// what the page shows.
#include <QObject>
#include <QString>

namespace UI_Dvr {

class DvrValueModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ivalue READ ivalue CONSTANT)
    Q_PROPERTY(QString svalue READ svalue CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    DvrValueModel(QObject* parent, int ivalue, const QString& svalue, const QString& label)
        : QObject(parent), ivalue_(ivalue), svalue_(svalue), label_(label) {}

    int ivalue() const { return ivalue_; }
    QString svalue() const { return svalue_; }
    QString label() const { return label_; }

private:
    const int ivalue_;
    const QString svalue_;
    const QString label_;
};

} // namespace UI_Dvr
