/*
 * Shows the day and night start times of a recorder that has been read out and asks whether its
 * memory is to be cleared. ExecuteAfterMeas() copies the header in, fills the labels and runs the
 * dialog; the Modify button edits that copy. Yes and No both accept and differ only in
 * ClearMemory. The header and the answer go back to the caller after that, and clearing the device
 * is left to the caller.
 */
#include "AfterReadOutDialog.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "DayNightStartDialog.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// Pads both parts to two digits, so 7 and 5 become "07:05".
QString StartTimeText(int hour, int minute)
{
    return IntToStrZero(hour, 2) + QLatin1Char(':') + IntToStrZero(minute, 2);
}

} // namespace

AfterReadOutDialog::AfterReadOutDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm8617AfterMeas"));
    setWindowTitle(QStringLiteral("Messung erfolgreich übertragen"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A plain child widget shows its parent's background unless it fills its own; without this the
    // white set below would not appear.
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    LblDevice = MakeLabel(QStringLiteral("LblDevice"), QStringLiteral("AV-8617"), Panel1);
    QFont bold = LblDevice->font();
    bold.setBold(true);
    LblDevice->setFont(bold);
    auto *top = new QHBoxLayout(Panel1);
    top->addWidget(LblDevice);

    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    GrpIntervalLImits = new QGroupBox(QStringLiteral("Intervallgrenzen"), this);
    GrpIntervalLImits->setObjectName(QStringLiteral("GrpIntervalLImits"));
    Label1 =
        MakeLabel(QStringLiteral("Label1"), QStringLiteral("Beginn Tagperiode"), GrpIntervalLImits);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Beginn Nachtperiode"),
                       GrpIntervalLImits);
    LblDayStart = MakeLabel(QStringLiteral("LblDayStart"), QString(), GrpIntervalLImits);
    LblNightStart = MakeLabel(QStringLiteral("LblNightStart"), QString(), GrpIntervalLImits);
    BtnModify = new QPushButton(QStringLiteral("Ändern"), GrpIntervalLImits);
    BtnModify->setObjectName(QStringLiteral("BtnModify"));
    BtnModify->setAutoDefault(false);
    auto *limits = new QGridLayout(GrpIntervalLImits);
    limits->addWidget(Label1, 0, 0);
    limits->addWidget(LblDayStart, 0, 1);
    limits->addWidget(Label2, 1, 0);
    limits->addWidget(LblNightStart, 1, 1);
    limits->addWidget(BtnModify, 0, 2, 2, 1, Qt::AlignVCenter);

    Label6 = MakeLabel(QStringLiteral("Label6"),
                       QStringLiteral("Messwertspeicher des Geräts löschen?"), this);
    BtnYes = new QPushButton(QStringLiteral("&Ja"), this);
    BtnYes->setObjectName(QStringLiteral("BtnYes"));
    // With auto-default off, "Ja" does not become the default button even when it has the focus,
    // so Enter still goes to "Nein". Clearing the memory takes a click, the space bar or the
    // shortcut.
    BtnYes->setAutoDefault(false);
    BntNo = new QPushButton(QStringLiteral("&Nein"), this);
    BntNo->setObjectName(QStringLiteral("BntNo"));
    BntNo->setDefault(true);
    connect(BtnModify, &QPushButton::clicked, this, &AfterReadOutDialog::BtnModifyClick);
    connect(BtnYes, &QPushButton::clicked, this, &AfterReadOutDialog::BtnYesClick);
    connect(BntNo, &QPushButton::clicked, this, &AfterReadOutDialog::BntNoClick);

    auto *body = new QVBoxLayout;
    body->addWidget(GrpIntervalLImits);
    body->addWidget(Label6);
    auto *middle = new QHBoxLayout;
    middle->addWidget(ImgIcon, 0, Qt::AlignTop);
    middle->addLayout(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnYes);
    buttons->addWidget(BntNo);
    auto *layout = new QVBoxLayout(this);
    // No outer margins at the sides and top, so that the white panel reaches the window's edges;
    // the inner layout brings its own side margins.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(Panel1);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(8, 0, 8, 0);
    inner->addLayout(middle);
    inner->addLayout(buttons);
    layout->addLayout(inner);
    // Ties the window to its size hint: it grows with longer texts, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Created after the widgets, so that the texts set above are in place when Apply() runs.
    siLang = new FormTranslator(QStringLiteral("Frm8617AfterMeas"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void AfterReadOutDialog::ShowStartTimes()
{
    // The labels start empty and do not follow m_header by themselves; call this after each change
    // to the header.
    LblDayStart->setText(StartTimeText(m_header.DayStartHour, m_header.DayStartMin));
    LblNightStart->setText(StartTimeText(m_header.NightStartHour, m_header.NightStartMin));
}

void AfterReadOutDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Without this the focus would start on the first button in tab order instead of on "Nein".
    BntNo->setFocus();
}

void AfterReadOutDialog::keyPressEvent(QKeyEvent *event)
{
    // "Nein" is also the cancel button: Escape answers No instead of closing without an answer.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BntNoClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AfterReadOutDialog::BtnModifyClick()
{
    // The header is edited in place, and the labels are refreshed only when that dialog is
    // accepted.
    if (ExecuteModifyHeader(this, m_header) == QDialog::Accepted)
        ShowStartTimes();
}

void AfterReadOutDialog::BtnYesClick()
{
    // Set before accept(), because the caller reads it as soon as exec() returns.
    ClearMemory = true;
    accept();
}

void AfterReadOutDialog::BntNoClick()
{
    ClearMemory = false;
    // "Nein" accepts too, so start times changed in this dialog are kept although the memory is
    // not cleared.
    accept();
}

int ExecuteAfterMeas(RecorderHeader &header, bool &clearMemory)
{
    AfterReadOutDialog dialog;
    dialog.m_header = header;
    dialog.ShowStartTimes();
    const int result = dialog.exec();
    // Closing the window from its title bar rejects, and then the caller's header and flag both
    // stay as they were, including any start times modified meanwhile.
    if (result == QDialog::Accepted) {
        clearMemory = dialog.ClearMemory;
        header = dialog.m_header;
    }
    return result;
}
