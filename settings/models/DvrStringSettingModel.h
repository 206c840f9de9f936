#pragma once
// A named recording setting held as text, such as a hotkey and its key text.
#include <QObject>
#include <QString>

namespace UI_Dvr {

class DvrStringSettingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(bool visible MEMBER visible_ NOTIFY visibleChanged)
    Q_PROPERTY(QString strValue MEMBER strValue_ NOTIFY strValueChanged)

public:
    DvrStringSettingModel(QObject* parent, int id, const QString& name, const QString& text)
        : QObject(parent), name_(name), id_(id), strValue_(text) {
        visible_ = true;
    }

    QString name() const { return name_; }
    int id() const { return id_; }
    bool visible() const { return visible_; }
    QString strValue() const { return strValue_; }
    void SetStrValue(const QString& text) {
        if (strValue_ == text) return;
        strValue_ = text;
        emit strValueChanged();
    }

    // Takes both values and signals both, also where they are the same: the
    // hotkey page redraws each row on them.
    void TakeFrom(const DvrStringSettingModel& other) {
        visible_ = other.visible_;
        emit visibleChanged();
        strValue_ = other.strValue_;
        emit strValueChanged();
    }

signals:
    void visibleChanged();
    void strValueChanged();

private:
    const QString name_;
    const int id_;
    bool visible_ = false;
    QString strValue_;
};

} // namespace UI_Dvr
