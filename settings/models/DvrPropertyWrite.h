#pragma once
// The two ways a recording settings model takes a value: a plain property
// stores and signals only on a change; an option property keeps the model
// the pages already hold and moves the fresh choices into it.
#include <QObject>

#include "DvrIntSettingModel.h"

namespace UI_Dvr {

template <typename Model, typename T>
void WriteProperty(Model* model, T& field, const T& value, void (Model::*changed)()) {
    if (field == value) return;
    field = value;
    emit(model->*changed)();
}

// The held model takes the fresh one's visibility, choices and position;
// the fresh one is spent and goes on the next event-loop turn rather than
// piling up with each refresh.
inline void MergeOptionModel(DvrIntSettingModel* current, DvrIntSettingModel* fresh) {
    if (current == fresh) return;
    current->SetVisible(fresh->visible());
    const QList<QObject*> choices = fresh->availableValues();
    for (QObject* choice : choices)
        if (choice && choice->parent() == fresh) choice->setParent(current);
    current->ReplaceAvailableValues(choices);
    current->SetCurrentIndex(fresh->currentIndex());
    fresh->deleteLater();
}

// A given object of another class changes nothing.
template <typename Model> void TakeOptionModel(Model* model, QObject*& held, QObject* given, void (Model::*changed)()) {
    auto* fresh = qobject_cast<DvrIntSettingModel*>(given);
    if (!fresh) return;
    if (auto* current = qobject_cast<DvrIntSettingModel*>(held)) {
        MergeOptionModel(current, fresh);
        return;
    }
    held = fresh;
    emit(model->*changed)();
}

} // namespace UI_Dvr
