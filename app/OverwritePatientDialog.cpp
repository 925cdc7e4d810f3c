/*
 * Asks whether a stored patient should give way to the one sent by the practice software, and
 * turns the answer into one of two result codes. ExecuteAskOverwrite builds the dialog for one
 * question; its constructor fills the labels from both records, and the buttons end the modal loop
 * through done() with the code to return. The two Gdt functions turn a record into the text shown
 * for it. Neither record is changed here, so acting on IDYES is left to the caller.
 */
#include "OverwritePatientDialog.h"

#include "DatePicture.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// Birth dates up to this date-time value (9 January 1900) are taken as none.
constexpr double NoBirthDateUpTo = 10;

// A QLabel does not paint its background by itself, so autoFillBackground is needed for the white
// to show. The text colour is set along with it; otherwise a dark desktop palette could put light
// text on white.
QLabel *WhitePanel(const QString &name, QWidget *parent)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    panel->setMargin(10);
    panel->setWordWrap(true);
    return panel;
}

QLabel *NamedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

QDate GdtBirthDate(const GdtRequestPatient &patient)
{
    if (patient.DateOfBirth == 0)
        return QDate();
    // The cast drops the time of day: 10.75 becomes 10 days, which gives 9 January 1900.
    return ZeroDate().addDays(qint64(patient.DateOfBirth));
}

// The limit is stricter than the zero test in GdtBirthDate: a value of 5 converts to a valid date
// there but is left out of the name here, as is 10 itself.
QString GdtDisplayName(const GdtRequestPatient &patient)
{
    QString name = patient.PreName.isEmpty() ? QString() : patient.PreName + QLatin1Char(' ');
    name += patient.Name;
    if (patient.DateOfBirth > NoBirthDateUpTo)
        name += QStringLiteral(" (") +
                QLocale().toString(GdtBirthDate(patient), GridQuery::ShortDateFormat()) +
                QLatin1Char(')');
    return name;
}

OverwritePatientDialog::OverwritePatientDialog(QWidget *owner, const GdtRequestPatient &dbPatient,
                                               const GdtRequestPatient &gdtPatient)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmAskOverwrite"));
    // Must exist before the first call of Text(), which uses siLang without a null check. Without
    // DMMain the translator gets no dispatcher.
    siLang = new FormTranslator(QStringLiteral("FrmAskOverwrite"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    setWindowTitle(QStringLiteral("Patientendaten aus Praxis-EDV übernehmen?"));

    PnlTop = WhitePanel(QStringLiteral("PnlTop"), this);
    PnlTop->setText(Text("IDS_0", "ACHTUNG! ") + GdtDisplayName(dbPatient) +
                    Text("IDS_1", " wird gelöscht."));

    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    LblDBNo = NamedLabel("LblDBNo", dbPatient.PatNo, this);
    LblDBName = NamedLabel("LblDBName", GdtDisplayName(dbPatient), this);
    LblGdtNo = NamedLabel("LblGdtNo", gdtPatient.PatNo, this);
    LblGdtName = NamedLabel("LblGdtName", GdtDisplayName(gdtPatient), this);

    auto *details = new QGridLayout;
    // Sentences span both columns. In the rows with two cells only the second cell advances row,
    // so number and name stay side by side: rows 1 and 2 hold the stored patient, rows 4 and 5 the
    // one from the file.
    int row = 0;
    details->addWidget(
        new QLabel(QStringLiteral("Alle vorhandenen Messdaten des vorhandenen Patienten"), this),
        row++, 0, 1, 2);
    details->addWidget(new QLabel(QStringLiteral("Nr."), this), row, 0);
    details->addWidget(new QLabel(QStringLiteral("Name"), this), row++, 1);
    details->addWidget(LblDBNo, row, 0);
    details->addWidget(LblDBName, row++, 1);
    details->addWidget(new QLabel(QStringLiteral("werden dem Patienten aus der Praxis EDV"), this),
                       row++, 0, 1, 2);
    details->addWidget(new QLabel(QStringLiteral("Nr."), this), row, 0);
    details->addWidget(new QLabel(QStringLiteral("Name"), this), row++, 1);
    details->addWidget(LblGdtNo, row, 0);
    details->addWidget(LblGdtName, row++, 1);
    details->addWidget(new QLabel(QStringLiteral("zugeordnet."), this), row++, 0, 1, 2);

    auto *middle = new QHBoxLayout;
    middle->addWidget(ImgIcon, 0, Qt::AlignTop);
    middle->addLayout(details, 1);

    QLabel *bottom = WhitePanel(QStringLiteral("PnlBottom"), this);
    bottom->setText(
        QStringLiteral("Wollen Sie wirklich die Patientendaten aus der Praxis-EDV verwenden?"));
    BtnYes = new QPushButton(QStringLiteral("Ja"), this);
    BtnYes->setObjectName(QStringLiteral("BtnYes"));
    BtnNo = new QPushButton(QStringLiteral("Nein"), this);
    BtnNo->setObjectName(QStringLiteral("BtnNo"));
    // The preset button is the one that does not overwrite.
    BtnNo->setDefault(true);
    connect(BtnYes, &QPushButton::clicked, this, [this] { BtnYesClick(); });
    connect(BtnNo, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnYes);
    buttons->addWidget(BtnNo);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PnlTop);
    layout->addLayout(middle);
    layout->addWidget(bottom);
    layout->addLayout(buttons);
    // Comes last, when all the widgets have been created and named.
    siLang->Apply();
}

// The German text is the fallback. It is read as UTF-8 because it may hold umlauts, as in " wird
// gelöscht."; the ids are plain ASCII.
QString OverwritePatientDialog::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

void OverwritePatientDialog::BtnYesClick()
{
    done(IDYES);
}

int ExecuteAskOverwrite(QWidget *owner, const GdtRequestPatient &dbPatient,
                        const GdtRequestPatient &gdtPatient)
{
    OverwritePatientDialog dialog(owner, dbPatient, gdtPatient);
    // exec() returns what done() was given, or QDialog's own 0 when the window is closed or Escape
    // is pressed. Callers therefore get just the two codes.
    const int result = dialog.exec();
    // Closing the window (reject) counts as "Nein".
    return result == IDYES ? IDYES : IDCANCEL;
}
