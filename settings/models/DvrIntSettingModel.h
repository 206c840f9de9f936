#pragma once
// A recording setting picked from a list of DvrValueModel choices, with the
// position of the current one. Pages bind to one such object for the page
// model's life; a refresh hands its fresh choices to the object they hold
// (TakeOptionModel in DvrPropertyWrite.h).
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace UI_Dvr {

class DvrIntSettingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QList<QObject*> availableValues MEMBER availableValues_ NOTIFY availableValuesChanged)
    Q_PROPERTY(int currentIndex MEMBER currentIndex_ NOTIFY currentIndexChanged)
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(bool visible MEMBER visible_ NOTIFY visibleChanged)

public:
    // The current choice is the one storing `current`, else position 0.
    DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values,
                       const QString& current, bool visible);
    // The current choice is the one whose number is `current`, else position 0.
    DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values, int current,
                       bool visible);
    // The position is taken as it is, a negative one too (no device matches).
    DvrIntSettingModel(QObject* parent, int id, const QString& name, int position, const QList<QObject*>& values,
                       bool visible);

    QString name() const { return name_; }
    int id() const { return id_; }
    QList<QObject*> availableValues() const { return availableValues_; }
    int currentIndex() const { return currentIndex_; }
    bool visible() const { return visible_; }
    void SetCurrentIndex(int index);
    void SetVisible(bool visible);

    // Takes the list; the choices it had are deleted on the next event-loop
    // turn unless the new list holds them too.
    void ReplaceAvailableValues(const QList<QObject*>& values);
    // Only while currentIndex is a position of the list (HasCurrent).
    bool HasCurrent() const { return currentIndex_ >= 0 && currentIndex_ < availableValues_.size(); }
    int CurrentValue() const;
    QString CurrentString() const;
    // The last position storing the value, or -1.
    int IndexOfValue(int value) const { return byValue_.value(value, -1); }
    int IndexOfString(const QString& text) const { return byString_.value(text, -1); }

signals:
    void availableValuesChanged();
    void currentIndexChanged();
    void visibleChanged();

private:
    DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values, bool visible);
    void BuildLookups();

    const QString name_;
    const int id_;
    QList<QObject*> availableValues_;
    int currentIndex_ = 0;
    bool visible_ = true;
    QHash<QString, int> byString_;
    QHash<int, int> byValue_;
};

} // namespace UI_Dvr
