// What the notes views' tests share: the notes a view's grid shows, and a note written in the
// note dialog that the view opens.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/documents/UI.RemarkViewDlg.h"
#include "desktop/ui/documents/UI.RemarksView.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace UITests {

inline QStringList RemarkRows(const TRemarksView& AView) {
    QStringList rows;
    for (int r = 0; r < AView.Model->rowCount(); ++r)
        rows << AView.Model->index(r, TRemarksModel::colCaption).data().toString();
    return rows;
}

// The typed text, then OK or Cancel, in the note dialog of CreateNew.
inline void WriteRemark(TRemarksView& AView, const QString& AText, bool AOK = true) {
    WithModal<bool>(
        [&] {
            AView.CreateNew();
            return true;
        },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<TRemarkViewDialog&>(ADialog);
            dialog.RemarkView->RemarkMemo->setPlainText(AText);
            (AOK ? dialog.btnOK : dialog.btnCancel)->click();
        });
}

} // namespace UITests
