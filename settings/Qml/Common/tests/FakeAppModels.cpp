/*
 * Holds a replaceable list of test applications and records the id of each entry that is shown, so
 * a test can read the order back.
 */
#include "FakeAppModels.h"

// The derived texts read m_title, which is declared, and so initialised, before them.
FakeAppItem::FakeAppItem(int id, QString title, QObject* parent)
    : QObject(parent), m_id(id), m_title(std::move(title)), m_image(QStringLiteral("image://iconsheet/play")),
      m_titlePopup(m_title + QStringLiteral(" popup")), m_titleShort(m_title + QStringLiteral(" short")),
      m_description(m_title + QStringLiteral(" description")) {}

void FakeAppItem::ShowApplication() { emit shown(m_id); }

void FakeAppViewModel::setApps(const QVariantList& ids, const QStringList& titles) {
    // Deferred deletion keeps the old entries valid for bindings until AppListChanged has gone
    // out.
    for (const QVariant& old : m_list) old.value<QObject*>()->deleteLater();
    m_list.clear();
    for (int i = 0; i < ids.size(); ++i) {
        // An id without a matching title gets an empty one.
        auto* item = new FakeAppItem(ids[i].toInt(), titles.value(i), this);
        connect(item, &FakeAppItem::shown, this, [this](int id) {
            m_shown.append(id);
            emit shownChanged();
        });
        m_list.append(QVariant::fromValue<QObject*>(item));
    }
    m_shown.clear();
    emit shownChanged();
    emit AppListChanged();
    emit AppCountChanged();
}

void FakeAppViewModel::UpdateAppList() {
    ++m_updates;
    emit updatesChanged();
}
