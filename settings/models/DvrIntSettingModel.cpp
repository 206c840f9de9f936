#include "DvrIntSettingModel.h"

#include "DvrValueModel.h"

namespace UI_Dvr {

DvrIntSettingModel::DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values,
                                       bool visible)
    : QObject(parent), name_(name), id_(id), availableValues_(values), visible_(visible) {
    BuildLookups();
}

DvrIntSettingModel::DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values,
                                       const QString& current, bool visible)
    : DvrIntSettingModel(parent, id, name, values, visible) {
    currentIndex_ = qMax(IndexOfString(current), 0);
}

DvrIntSettingModel::DvrIntSettingModel(QObject* parent, int id, const QString& name, const QList<QObject*>& values,
                                       int current, bool visible)
    : DvrIntSettingModel(parent, id, name, values, visible) {
    currentIndex_ = qMax(IndexOfValue(current), 0);
}

DvrIntSettingModel::DvrIntSettingModel(QObject* parent, int id, const QString& name, int position,
                                       const QList<QObject*>& values, bool visible)
    : DvrIntSettingModel(parent, id, name, values, visible) {
    currentIndex_ = position;
}

void DvrIntSettingModel::BuildLookups() {
    byString_.clear();
    byValue_.clear();
    for (int i = 0; i < availableValues_.size(); ++i) {
        const auto* choice = qobject_cast<const DvrValueModel*>(availableValues_[i]);
        if (!choice) continue;
        byString_.insert(choice->svalue(), i);
        byValue_.insert(choice->ivalue(), i);
    }
}

void DvrIntSettingModel::SetCurrentIndex(int index) {
    if (currentIndex_ == index) return;
    currentIndex_ = index;
    emit currentIndexChanged();
}

void DvrIntSettingModel::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    emit visibleChanged();
}

void DvrIntSettingModel::ReplaceAvailableValues(const QList<QObject*>& values) {
    // A choice that stays in the list must outlive the swap.
    for (QObject* old : availableValues_)
        if (old && !values.contains(old)) old->deleteLater();
    availableValues_ = values;
    BuildLookups();
    emit availableValuesChanged();
}

int DvrIntSettingModel::CurrentValue() const {
    const auto* choice = HasCurrent() ? qobject_cast<const DvrValueModel*>(availableValues_[currentIndex_]) : nullptr;
    return choice ? choice->ivalue() : 0;
}

QString DvrIntSettingModel::CurrentString() const {
    const auto* choice = HasCurrent() ? qobject_cast<const DvrValueModel*>(availableValues_[currentIndex_]) : nullptr;
    return choice ? choice->svalue() : QString();
}

} // namespace UI_Dvr
