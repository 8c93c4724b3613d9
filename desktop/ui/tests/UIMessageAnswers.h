// Answers the message boxes a test's code shows, as a user would: each with the next caption of a
// list ("Escape", or an empty list, closes it without a button), keeping what each showed.
#pragma once

#include "desktop/ui/framework/UI.MessageDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace UITests {

class TAnswers {
public:
    explicit TAnswers(QStringList AButtons = {}) : fButtons(std::move(AButtons)) {
        fPoll.setInterval(5);
        QObject::connect(&fPoll, &QTimer::timeout, [this] { Answer(); });
        fPoll.start();
    }
    // Per box: its text, "|", its buttons' captions joined by ",".
    QStringList Shown;

private:
    void Answer() {
        auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        QStringList captions;
        for (QPushButton* button : box->Buttons())
            captions << button->text();
        Shown << box->MessageLabel()->text() + u'|' + captions.join(u',');
        const QString next = fButtons.isEmpty() ? QStringLiteral("Escape") : fButtons.takeFirst();
        for (QPushButton* button : box->Buttons())
            if (button->text() == next) return button->click();
        QTest::keyClick(box, Qt::Key_Escape);
    }
    QStringList fButtons;
    QTimer fPoll;
};

} // namespace UITests
