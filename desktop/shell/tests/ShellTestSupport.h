// What the shell's tests read of a main window: its message rows.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include <QStringList>
#include <QTreeWidget>

namespace ShellTests {

// The texts of the panel's top-level rows, in order.
inline QStringList MessageRows(const TMessagesView* AView) {
    QStringList rows;
    const QTreeWidget* tree = AView->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(0);
    return rows;
}

} // namespace ShellTests
