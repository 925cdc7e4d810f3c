/*
 * Builds a fixed-size window that first shows a count-down and then, in its place, a line saying
 * that data are being read. The window runs no timer and no transfer: its owner pushes the seconds
 * in and switches the display. The button, Escape and the close box all end in BtnCancelClick,
 * which sets a flag and emits a signal but leaves the window open.
 */
#include "PressStartKeyDialog.h"

#include "TextFit.h"
#include "Translation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

PressStartKeyDialog::PressStartKeyDialog(QWidget *parent, LanguageSwitcher *dispatcher)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmPressStartKey"));
    setWindowTitle(QStringLiteral("Transfer Data"));
    setWindowModality(Qt::ApplicationModal);

    Label1 =
        new QLabel(QStringLiteral("Bitte drücken Sie am Messgerät die START/STOP-Taste"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("(Innerhalb"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    LblSeconds = new QLabel(QStringLiteral("6"), this);
    LblSeconds->setObjectName(QStringLiteral("LblSeconds"));
    Label4 = new QLabel(QStringLiteral("Sekunden)"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    LblReadingData = new QLabel(QStringLiteral("Daten werden gelesen..."), this);
    LblReadingData->setObjectName(QStringLiteral("LblReadingData"));
    LblReadingData->setAlignment(Qt::AlignCenter);
    LblReadingData->hide();
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Keeps Enter from pressing the button and so cancelling the transfer.
    BtnCancel->setAutoDefault(false);

    auto *countDown = new QHBoxLayout;
    countDown->addStretch();
    countDown->addWidget(Label2);
    countDown->addWidget(LblSeconds);
    countDown->addWidget(Label4);
    countDown->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addLayout(countDown);
    layout->addWidget(LblReadingData);
    layout->addLayout(buttons);

    connect(BtnCancel, &QPushButton::clicked, this, &PressStartKeyDialog::BtnCancelClick);

    siLang = new FormTranslator(QStringLiteral("FrmPressStartKey"), this, dispatcher);
    // The texts must be in place before sizeHint() measures them; a hint of 400 x 110 then gives
    // 400 x 125.
    siLang->Apply();
    // The design size, or more where the texts of the language or the fonts need it.
    QSize size = QSize(339, 125).expandedTo(sizeHint());
    size.setWidth(std::max(size.width(), TitleBarWidth(this)));
    setFixedSize(size);
}

void PressStartKeyDialog::ShowSecondsLeft(int seconds)
{
    LblSeconds->setText(QString::number(seconds));
}

// One way: nothing here brings the count-down back, and a later ShowSecondsLeft only changes a
// hidden label.
void PressStartKeyDialog::ShowReadingData()
{
    Label2->hide();
    LblSeconds->hide();
    Label4->hide();
    LblReadingData->show();
}

QString PressStartKeyDialog::UndatedReadingsText(int count) const
{
    return QString::number(count) + QLatin1Char(' ') +
           siLang->GetTextOrDefault(QStringLiteral("StrUndatedReadings"),
                                    QStringLiteral("Messwerte konnten keinem Datum zugeordnet "
                                                   "werden und wurden nicht übernommen."));
}

void PressStartKeyDialog::BtnCancelClick()
{
    // Set before the signal, so that a directly connected slot already finds it at 1. It is not
    // reset here.
    Cancelled = 1;
    emit CancelClicked();
}

// QDialog::reject is not called, as it would hide the window.
void PressStartKeyDialog::reject()
{
    BtnCancelClick();
}

void PressStartKeyDialog::closeEvent(QCloseEvent *event)
{
    BtnCancelClick();
    // An ignored event keeps the window open. A call of close() ends here too and counts as a
    // cancel, so the owner has to hide or destroy the window instead.
    event->ignore();
}
