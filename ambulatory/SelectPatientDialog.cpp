/*
 * Lets the user pick one patient from a copy of the main patient list and hands the id back to the
 * caller. ExecuteSelectPatient puts the preset id into the dialog, PrepareList fills the grid and
 * looks for that patient, and only then is the dialog shown. The grid and QryPa share one
 * selection model, so the grid's current row is also the query's, and SrcPADataChange ties the OK
 * button to it. The id travels through patientId, which changes only when a choice is confirmed.
 */
#include "SelectPatientDialog.h"

#include "DataModule.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

SelectPatientDialog::SelectPatientDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmSelectPatient"));
    setWindowTitle(QStringLiteral("Patientenauswahl"));
    setSizeGripEnabled(true);

    Label1 = new QLabel(QStringLiteral("Bitte wählen Sie den Patienten aus, dem Sie die "
                                       "Messwerte zuordnen wollen."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));

    QryPa = new GridQuery(QStringLiteral("QryPa"), this);
    SrcPA = new GridQuerySource(QStringLiteral("SrcPA"), QryPa, this);
    // The slot uses BtnOK, which is created further down, so nothing before that point may open
    // the query or move its row.
    connect(SrcPA, &GridQuerySource::DataChange, this, &SelectPatientDialog::SrcPADataChange);

    GrdPatients = new QTableView(this);
    GrdPatients->setObjectName(QStringLiteral("GrdPatients"));
    GrdPatients->setModel(QryPa);
    // This has to follow setModel, because setModel gives the view a new selection model of its
    // own and would undo the sharing.
    GrdPatients->setSelectionModel(QryPa->SelectionModel());
    GrdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdPatients->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdPatients->verticalHeader()->hide();
    GrdPatients->horizontalHeader()->setSectionsClickable(true);
    GrdPatients->horizontalHeader()->setStretchLastSection(true);
    connect(GrdPatients, &QTableView::doubleClicked, this,
            &SelectPatientDialog::GrdPatientsDblClick);
    connect(GrdPatients->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &SelectPatientDialog::HeaderClicked);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &SelectPatientDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(GrdPatients, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    siLang = new FormTranslator(QStringLiteral("FrmSelectPatient"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    // The query is still closed here, so this call sets the OK button's first state without
    // waiting for a data change.
    SrcPADataChange();
}

SelectPatientDialog::~SelectPatientDialog()
{
    QryPa->Close();
}

QString SelectPatientDialog::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

// Needs DMMain, which PrepareList has tested. Statement, key and orderings are set while the query
// is closed; the field settings follow Open, because the loop goes over the fields of QryPa
// itself.
void SelectPatientDialog::TakeOverPatientList()
{
    const GridQuery *patients = DMMain->QryPatients;
    QryPa->Close();
    QryPa->ClearDisplaySettings();
    QryPa->SetTransaction(DMMain->Transaction.get());
    QryPa->SetSql(patients->Sql());
    QryPa->SetKeyField(QStringLiteral("PA_ID"));

    // The main list's orderings. Its links are not readable from outside; each ordering whose
    // ascending list is one plain field is linked to that field, which is how the main list
    // links them.
    static const QRegularExpression plainField(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$.]*$"));
    QStringList items;
    QStringList links;
    const auto &orderings = patients->OrderingItems();
    for (int i = 0; i < orderings.size(); ++i) {
        const GridOrderingItem &item = orderings.at(i);
        items << item.Title + QLatin1Char('=') + item.Ascending + QLatin1Char(';') +
                     item.Descending;
        // Links count the orderings from 1, and a negative number stands for descending order, as
        // HeaderClicked reads it. The third ordering, "Name" with "NAME" and "NAME DESC", becomes
        // the item "Name=NAME;NAME DESC" and a link ending in "=3". An ascending list such as
        // "NAME, CITY" fails the pattern because of its comma and space, so it stays an ordering
        // without a link.
        if (plainField.match(item.Ascending).hasMatch())
            links << GridQuery::PlainFieldName(item.Ascending) + QLatin1Char('=') +
                         QString::number(i + 1);
    }
    QryPa->SetOrderingItems(items);
    QryPa->SetOrderingLinks(links);

    QryPa->Open();
    for (const QString &field : QryPa->FieldNames())
        QryPa->Field(field) = patients->FieldSettings(field);
    QryPa->SetFieldsIndex(patients->FieldsIndex());
    QryPa->ApplyDisplaySettings();
    QryPa->SetupGrid(GrdPatients);
}

// Expects patientId to be set beforehand. Without DMMain it leaves the list as it is.
void SelectPatientDialog::PrepareList()
{
    if (!DMMain)
        return;
    TakeOverPatientList();
    if (!QryPa->Locate(QStringLiteral("PA_ID"), patientId)) {
        // No such patient: stand on no row, so that nobody is chosen by mistake.
        QryPa->First();
        QryPa->SetCurrentRow(-1);
        SrcPADataChange();
        // A grid that receives the focus without a current row makes its first row current;
        // the user is to choose the patient, so the focus starts on "Abbrechen".
        BtnCancel->setFocus();
        MsgBoxEx(Text("IDS_0", "Patientenauswahl"),
                 Text("IDS_6", "Patient existiert nicht in der Datenbank."), QString(),
                 MB_ICONWARNING, this);
    }
}

void SelectPatientDialog::SrcPADataChange()
{
    BtnOK->setEnabled(QryPa->HasCurrentRow());
}

// A double click on the grid also ends up here and does not pass through the button's enabled
// state, so the current row is tested again. patientId is written just before accept, which leaves
// the preset value in place after a cancel.
void SelectPatientDialog::BtnOKClick()
{
    if (!QryPa->HasCurrentRow()) {
        MsgBoxEx(Text("IDS_0", "Patientenauswahl"), Text("IDS_1", "Bitte Patient auswählen."),
                 QString(), MB_ICONWARNING, this);
        return;
    }
    patientId = QryPa->AsInteger(QStringLiteral("PA_ID"));
    accept();
}

void SelectPatientDialog::GrdPatientsDblClick()
{
    BtnOKClick();
}

// When OrderByColumn returns false the sort indicator stays as it was. Otherwise the sign of the
// ordering number gives the direction of the arrow: -2 is descending, 2 ascending.
void SelectPatientDialog::HeaderClicked(int column)
{
    if (!QryPa->OrderByColumn(column))
        return;
    const int item = QryPa->OrderingItemNo();
    GrdPatients->horizontalHeader()->setSortIndicatorShown(true);
    GrdPatients->horizontalHeader()->setSortIndicator(column, item < 0 ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
}

int ExecuteSelectPatient(QWidget *owner, int &paId)
{
    SelectPatientDialog dialog(owner);
    dialog.patientId = paId;
    dialog.PrepareList();
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        paId = dialog.patientId;
    return result;
}
