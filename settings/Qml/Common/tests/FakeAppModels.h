#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// Test stand-ins for the shell's application list behind `apps` and its
// entries. Their operations are named as the real models name them, which QML
// cannot declare itself (upper-case method names).
class FakeAppItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(int id MEMBER m_id CONSTANT)
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString image MEMBER m_image CONSTANT)
    // The in-game popup's texts, made from the title: "<title> popup",
    // "<title> short" and "<title> description".
    Q_PROPERTY(QString titlePopup MEMBER m_titlePopup CONSTANT)
    Q_PROPERTY(QString titleShort MEMBER m_titleShort CONSTANT)
    Q_PROPERTY(QString description MEMBER m_description CONSTANT)

public:
    FakeAppItem(int id, QString title, QObject* parent);

    Q_INVOKABLE void ShowApplication();

signals:
    void shown(int id);

private:
    int m_id;
    QString m_title;
    QString m_image;
    QString m_titlePopup;
    QString m_titleShort;
    QString m_description;
};

class FakeAppViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList appList READ appList NOTIFY AppListChanged)
    Q_PROPERTY(int appCount READ appCount NOTIFY AppCountChanged)
    Q_PROPERTY(QVariantList shown MEMBER m_shown NOTIFY shownChanged)
    Q_PROPERTY(int updates MEMBER m_updates NOTIFY updatesChanged)

public:
    using QObject::QObject;

    QVariantList appList() const { return m_list; }
    int appCount() const { return static_cast<int>(m_list.size()); }

    // Replaces the entries: one per id, titled from the matching title.
    Q_INVOKABLE void setApps(const QVariantList& ids, const QStringList& titles);
    Q_INVOKABLE void UpdateAppList();

signals:
    void AppListChanged();
    void AppCountChanged();
    void shownChanged();
    void updatesChanged();

private:
    QVariantList m_list;
    QVariantList m_shown;
    int m_updates = 0;
};
