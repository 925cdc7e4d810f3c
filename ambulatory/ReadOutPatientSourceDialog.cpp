/*
 * Puts a two-way question before a read-out and hands the answer back to the caller.
 * ExecutePatientByListOrDev runs the dialog modally; each of the two button slots stores its
 * answer in ByDevice and then accepts, and the function copies ByDevice out after exec has
 * returned.
 */
#include "ReadOutPatientSourceDialog.h"

#include "DataModule.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

ReadOutPatientSourceDialog::ReadOutPatientSourceDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmPatientByListOrDev"));
    setWindowTitle(QStringLiteral("Patient auswählen"));

    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Label1 = new QLabel(
        QStringLiteral("Bitte geben Sie an, wie Sie den Patienten auswählen möchten."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    BtnByList = new QPushButton(QStringLiteral("Auswahl aus Liste"), this);
    BtnByList->setObjectName(QStringLiteral("BtnByList"));
    BtnByDev = new QPushButton(QStringLiteral("Patient vom Gerät auslesen"), this);
    BtnByDev->setObjectName(QStringLiteral("BtnByDev"));
    connect(BtnByList, &QPushButton::clicked, this, &ReadOutPatientSourceDialog::BtnByListClick);
    connect(BtnByDev, &QPushButton::clicked, this, &ReadOutPatientSourceDialog::BtnByDevClick);

    auto *text = new QHBoxLayout;
    text->addWidget(ImgIcon, 0, Qt::AlignTop);
    text->addWidget(Label1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnByList);
    buttons->addWidget(BtnByDev);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addLayout(buttons);
    // The dialog takes exactly the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The translator comes last, when all child widgets and their object names exist.
    siLang = new FormTranslator(QStringLiteral("FrmPatientByListOrDev"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void ReadOutPatientSourceDialog::BtnByListClick()
{
    // Set before accept, which ends exec and lets the caller read the answer.
    ByDevice = false;
    accept();
}

void ReadOutPatientSourceDialog::BtnByDevClick()
{
    ByDevice = true;
    accept();
}

int ExecutePatientByListOrDev(QWidget *owner, bool &byDevice)
{
    ReadOutPatientSourceDialog dialog(owner);
    const int result = dialog.exec();
    // ByDevice starts as false and only BtnByDevClick sets it, so closing the window by other
    // means yields false.
    byDevice = dialog.ByDevice;
    return result;
}
