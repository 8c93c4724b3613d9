// What the class designer's tests share: the answering of the designer's questions (each modal
// message dialog in turn, by the caption of a button, its text recorded), a designer shown
// offscreen, and in-memory classes of a fixture's session.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/records/UI.RecordsView.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ZipProtected.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDirIterator>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace ClassDesignerTests {

// One field of a class definition's XML: its element "field<index>" with name, label, script name,
// type and size, then whatever else the case adds.
inline QString FieldXml(int AIndex, const QString& AName, const QString& ALabel, const QString& AJSName,
                        const QString& AType, int ASize, const QString& AMore = {}) {
    const QString element = QStringLiteral("field") + QString::number(AIndex);
    return u'<' + element + QStringLiteral("><name>") + AName + QStringLiteral("</name><label>") + ALabel +
           QStringLiteral("</label><jsName>") + AJSName + QStringLiteral("</jsName><type>") + AType +
           QStringLiteral("</type><size>") + QString::number(ASize) + QStringLiteral("</size>") + AMore +
           QStringLiteral("</") + element + u'>';
}

// The message texts with their line breaks as the designer writes them.
inline QString Lines(const QString& AText) {
    return QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Runs the call with the poll running; whatever stays open is closed before the next step.
inline void RunPolling(QTimer& APoll, const std::function<void()>& ACall) {
    APoll.start();
    ACall();
    APoll.stop();
    QCoreApplication::processEvents();
}

// Runs the call while handing each modal dialog it opens, once, to the answer.
inline void ForEachModal(const std::function<void()>& ACall, const std::function<void(QDialog&)>& AAnswer) {
    QPointer<QDialog> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || (last && dialog == last.data())) return;
        last = dialog;
        AAnswer(*dialog);
    });
    RunPolling(poll, ACall);
}

// Runs the call while answering the modal dialogs it opens, in order, by the button captions;
// a dialog beyond the answers is closed without a choice (a list dialog takes "OK" or "Cancel"). The texts of the dialogs come back.
// With ACaptions, each dialog's button captions joined by "|".
inline QStringList AnswerModals(const std::function<void()>& ACall, const QStringList& AAnswers,
                                QStringList* ACaptions = nullptr) {
    QStringList texts;
    // A dialog freed after its answer may leave its address to the next one.
    QPointer<QDialog> last;
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        if (last && dialog == last.data()) {
            // One that stays open past its answer is closed before the test waits for ever.
            if (clock.elapsed() > 10000) dialog->reject();
            return;
        }
        last = dialog;
        auto* message = qobject_cast<TMessageDialog*>(dialog);
        // A list dialog shows as its caption and the ids it lists; "OK" or "Cancel" answers it.
        if (auto* list = qobject_cast<TSimpleListSelectDialogBase*>(dialog)) {
            QStringList ids;
            for (int i = 0; i < list->tlItems->topLevelItemCount(); ++i)
                ids << list->tlItems->topLevelItem(i)->text(TSimpleListSelectDialogBase::tlItems_Id);
            texts << dialog->windowTitle() + u'\n' + ids.join(u',');
            const QString answer = answered < AAnswers.size() ? AAnswers[answered++] : QString();
            if (answer == QLatin1String("OK"))
                list->btnOK->click();
            else
                dialog->reject();
            return;
        }
        texts << Lines(message ? message->MessageLabel()->text() : dialog->windowTitle());
        if (ACaptions && message) {
            QStringList captions;
            for (QPushButton* button : message->Buttons())
                if (button->isVisible()) captions << button->text().remove(u'&');
            *ACaptions << captions.join(u'|');
        }
        if (answered >= AAnswers.size() || !message) {
            dialog->reject();
            return;
        }
        const QString& answer = AAnswers[answered++];
        for (QPushButton* button : message->Buttons())
            if (button->text().remove(u'&') == answer) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << answer.toStdString() << " on " << texts.last().toStdString();
        dialog->reject();
    });
    RunPolling(poll, ACall);
    return texts;
}

// Runs the call while answering each modal dialog with the first of the captions that it offers
// (a list dialog with "OK" when that is among them); the texts of the dialogs come back.
inline QStringList AnswerEach(const std::function<void()>& ACall, const QStringList& APreferred) {
    QStringList texts;
    ForEachModal(ACall, [&](QDialog& ADialog) {
        if (auto* list = qobject_cast<TSimpleListSelectDialogBase*>(&ADialog)) {
            texts << ADialog.windowTitle();
            if (APreferred.contains(QStringLiteral("OK")))
                list->btnOK->click();
            else
                ADialog.reject();
            return;
        }
        auto* message = qobject_cast<TMessageDialog*>(&ADialog);
        if (!message) {
            ADialog.reject();
            return;
        }
        texts << Lines(message->MessageLabel()->text());
        for (const QString& answer : APreferred)
            for (QPushButton* button : message->Buttons())
                if (button->isVisible() && button->text().remove(u'&') == answer) {
                    button->click();
                    return;
                }
        ADialog.reject();
    });
    return texts;
}

// A data class of the session's list, described by the fixture's Describe with an id of the prefix
// and a running number, on the base class when one is named; kept alive in AKept.
template <class TFixture>
TDataClass* MakeListedClass(TFixture& AFixture, std::vector<TRef<TDataClass>>& AKept, QChar APrefix,
                            const QString& AName, const QString& ABase, int32_t AFlags, const QString& ADefinition) {
    TRef<TDataClass> cls(new TDataClass(AFixture.session.get(), AFixture.session->GetChickenEggDataClass(), nullptr));
    TFixture::Describe(cls.get(), QString(APrefix) + QStringLiteral("%1").arg(AKept.size() + 1, 31, 10, QLatin1Char('0')),
                       AName, AFlags, ADefinition);
    if (!ABase.isEmpty()) cls->SetValueQuietly(cls->DataClass()->fidx_Base, ABase);
    AFixture.session->GetDataClasses()->Append(cls.get(), false, false, false);
    AKept.push_back(cls);
    return cls.get();
}

// Shows a new class in the designer with its name boxes and label filled, in the category "Other".
inline void FillNewClass(TClassDesigner& ADesigner, TDataClass* AClass, const QString& AName, const QString& AJSName,
                         const QString& ALabel) {
    ADesigner.SetDataClass(AClass, false);
    ADesigner.edClassName->setText(AName);
    ADesigner.edJSName->setText(AJSName);
    ADesigner.edLabel->setText(ALabel);
    ADesigner.cbCategory->setCurrentIndex(ADesigner.cbCategory->findText(QStringLiteral("Other")));
}

// Runs the statement from the SQL tab's select editor with the limit chosen; the number of
// records shown, -1 when none are.
inline int32_t RunLimited(TClassDesignerSQL& AFrame, const QString& AStatement, const QString& ALimit) {
    AFrame.sqlSelectEditor->setText(AStatement);
    AFrame.sqlEditorRunLimitCombo->setCurrentIndex(AFrame.sqlEditorRunLimitCombo->findText(ALimit));
    AFrame.sqlEditorRunButton_OnClick();
    TRecords* shown = TRecords::FromVariant(AFrame.sqlRecordsView->Source());
    return shown ? shown->Count() : -1;
}

// Answers the file dialog of the call with the path, giving back its title, proposed name and
// selected filter joined by "|".
inline QString AnswerFileDialog(const std::function<void()>& ACall, const QString& APath) {
    QString proposed;
    UITests::WithModal<bool>(
        [&] {
            ACall();
            return true;
        },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<QFileDialog&>(ADialog);
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = dialog.windowTitle() + u'|' + name->text() + u'|' + dialog.selectedNameFilter();
            name->setText(APath);
            QMetaObject::invokeMethod(&dialog, "accept");
        });
    return proposed;
}

// A package file of the classes: the folder that the package model writes, zipped entry by entry,
// then the extra entries.
inline void WritePackageFile(TSession* ASession, const QString& AFolder, const QString& AFile,
                             const std::vector<TRef<TDataClass>>& AClasses,
                             const std::function<void(TZipFile&)>& AExtra = {}) {
    TRef<IPackage> package = ASession->NewPackage();
    package->SetMode(PackageModes::Create);
    package->SetName(QStringLiteral("IMPORTED"));
    for (const TRef<TDataClass>& cls : AClasses)
        package->AddClass()->SetDataClass(cls.get());
    package->Save(AFolder);
    TZipFile zip;
    zip.Open(AFile, TZipMode::zmWrite);
    for (QDirIterator it(AFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        zip.Add(path, QDir(AFolder).relativeFilePath(path));
    }
    if (AExtra) AExtra(zip);
    zip.Close();
}

inline std::unique_ptr<TClassDesigner> ShownDesigner() {
    auto designer = TVisualControl::New<TClassDesigner>();
    designer->resize(900, 600);
    designer->show();
    return designer;
}

} // namespace ClassDesignerTests
