// What the JAM/STAPL action dialog shows, read off its widgets for the window's tests.
#pragma once

#include <QCheckBox>
#include <QScrollArea>
#include <QStringList>
#include <algorithm>

#include "gui/jam_action_dialog.hpp"

namespace tapsmith::testing {

// The check boxes the dialog shows, as "NAME (kind)=0/1", top to bottom.
inline QStringList shown_switches(const gui::JamActionDialog& dialog) {
    QList<QCheckBox*> boxes = dialog.jam_procedures_area->widget()->findChildren<QCheckBox*>();
    std::sort(boxes.begin(), boxes.end(), [](QCheckBox* a, QCheckBox* b) { return a->y() < b->y(); });
    QStringList shown;
    for (QCheckBox* box : boxes) shown << box->text() + "=" + (box->isChecked() ? "1" : "0");
    return shown;
}

}  // namespace tapsmith::testing
