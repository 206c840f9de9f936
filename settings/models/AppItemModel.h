#pragma once
// One application tile of a shell: what the tile shows, and the request to
// open its page.
#include <QObject>
#include <QString>

namespace UI_Common {

struct AppItemTexts {
    QString title;
    QString titlePopup;
    QString titleShort;
    QString image;
    QString tileColor;
    QString description;
    int id = 0;
};

class AppItemModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString titlePopup READ titlePopup CONSTANT)
    Q_PROPERTY(QString titleShort READ titleShort CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(QString tileColor READ tileColor CONSTANT)
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    AppItemModel(AppItemTexts texts, int shellId, QObject* parent);

    QString title() const { return texts_.title; }
    QString titlePopup() const { return texts_.titlePopup; }
    QString titleShort() const { return texts_.titleShort; }
    QString image() const { return texts_.image; }
    QString tileColor() const { return texts_.tileColor; }
    int id() const { return texts_.id; }
    QString description() const { return texts_.description; }
    int shellId() const { return shellId_; }

    // The older control software stands behind tile 40; every other tile
    // opens its page in the item's shell.
    Q_INVOKABLE void ShowApplication();

private:
    AppItemTexts texts_;
    int shellId_;
};

} // namespace UI_Common
