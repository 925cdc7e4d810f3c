#include "PatientListPage.h"

#include "DataModule.h"
#include "DbErrorTexts.h"
#include "ErrorReport.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbText.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "PatientDialog.h"
#include "ProgramSupport.h"
#include "TextFit.h"
#include "Translation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const QString FormName = QStringLiteral("FraPatients");
const QString CrLf = QStringLiteral("\r\n");
constexpr ushort LastLatin1 = 0xFF;
constexpr ushort SmallYDiaeresis = 0xFF;
constexpr int NameKeyLength = 1024; // longer than any name the database holds
constexpr Qt::KeyboardModifiers ShiftCtrlAlt =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

QString Text(const FormTranslator *lang, const char *id, const QString &german)
{
    return lang ? lang->GetTextOrDefault(QString::fromLatin1(id), german) : german;
}

// The first field of an ORDER BY list ("NAME DESC, ..." -> "NAME").
QString FirstOrderField(const QString &list)
{
    return list.section(QLatin1Char(','), 0, 0).trimmed().section(QLatin1Char(' '), 0, 0);
}

} // namespace

// ---- search and question
// --------------------------------------------------------------------------

QString NameSearchKey(const QString &text)
{
    QString key = text;
    for (QChar &c : key) {
        // One letter to one letter ("ß" stays). The German collation makes "ÿ" a "Y"; letters
        // whose capital lies outside Latin-1 ("µ") stay.
        if (c == QChar(SmallYDiaeresis)) {
            c = QLatin1Char('Y');
            continue;
        }
        const QChar upper = c.toUpper();
        if (upper.unicode() <= LastLatin1)
            c = upper;
    }
    return key;
}

bool LocatePatientByName(GridQuery &patients, const QString &text)
{
    const QString key = NameSearchKey(text);
    // No stored name holds a character the database cannot store or is that long: nothing to
    // ask for.
    if (key.size() > NameKeyLength || !FbUnstorableChars(key).isEmpty())
        return false;
    // The database finds the first patient in the list's order through the index on the
    // upper-cased names in the binary collation (which compares letter by letter as the key was
    // made; the column's German collation would not), and the list reaches its row from the
    // nearer end. Walking the rows read would cost more on a long list.
    return patients.LocateWhere(
        QStringLiteral("name_upper collate iso8859_1 starting with cast(:dm_name_key as "
                       "varchar(%1) character set iso8859_1)")
            .arg(NameKeyLength),
        {{QStringLiteral("dm_name_key"), key}});
}

QString DeletePatientQuestion(const QString &sex, const QString &fullName,
                              const FormTranslator *lang)
{
    const QString whom = sex.trimmed() == QLatin1String("M")
                             ? Text(lang, "IDS_1", QStringLiteral("der Patient "))
                             : Text(lang, "IDS_2", QStringLiteral("die Patientin "));
    return Text(lang, "IDS_0", QStringLiteral("Soll ")) + whom + fullName +
           Text(lang, "IDS_3", QStringLiteral(" wirklich gelöscht werden? "));
}

// ---- the page
// -------------------------------------------------------------------------------------

PatientListPage::PatientListPage(QWidget *parent, QAction *editAction, QAction *deleteAction)
    : QWidget(parent), m_patients(DMMain ? DMMain->QryPatients : nullptr)
{
    setObjectName(FormName);
    CreateComponents(editAction, deleteAction);
    siLang = new FormTranslator(FormName, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->Apply();
    AttachGrid();
}

PatientListPage::~PatientListPage() = default;

void PatientListPage::CreateComponents(QAction *editAction, QAction *deleteAction)
{
    const auto action = [this](const char *name, const QString &caption) {
        auto *created = new QAction(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    const auto button = [this](const char *name, const QString &caption) {
        auto *created = new QPushButton(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };

    ActNewPatient = action("ActNewPatient", QStringLiteral("&Neu..."));
    ActEditPatient =
        editAction ? editAction : action("ActEditPatient", QStringLiteral("Ä&ndern..."));
    ActDeletePatient =
        deleteAction ? deleteAction : action("ActDeletePatient", QStringLiteral("&Löschen..."));
    ActResetOrder = action("ActResetOrder", QStringLiteral("Spaltenanordnung zurücksetzen"));
    connect(ActNewPatient, &QAction::triggered, this, &PatientListPage::ActNewPatientExecute);
    connect(ActEditPatient, &QAction::triggered, this, &PatientListPage::ActEditPatientExecute);
    connect(ActDeletePatient, &QAction::triggered, this, &PatientListPage::ActDeletePatientExecute);
    connect(ActResetOrder, &QAction::triggered, this, &PatientListPage::ActResetOrderExecute);

    EdtPatName = new QLineEdit(this);
    EdtPatName->setObjectName(QStringLiteral("EdtPatName"));
    EdtPatName->installEventFilter(this);
    LblSearch = new QLabel(QStringLiteral("&Suchen:"), this);
    LblSearch->setObjectName(QStringLiteral("LblSearch"));
    LblSearch->setBuddy(EdtPatName);

    GrdPatients = new QTableView(this);
    GrdPatients->setObjectName(QStringLiteral("GrdPatients"));
    GrdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdPatients->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdPatients->setSortingEnabled(false); // the query orders, on a click into a title
    GrdPatients->setWordWrap(false);
    GrdPatients->verticalHeader()->hide();
    GrdPatients->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrdPatients->installEventFilter(this);
    QHeaderView *titles = GrdPatients->horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setHighlightSections(false);
    connect(titles, &QHeaderView::sectionClicked, this, &PatientListPage::GridTitleClick);
    connect(titles, &QHeaderView::sectionResized, this, &PatientListPage::GridWidthsChangedByUser);
    // The query takes a moved column into its own column order once the header has finished
    // the move.
    connect(titles, &QHeaderView::sectionMoved, this, &PatientListPage::GridOrderChangedByUser,
            Qt::QueuedConnection);

    MnuPatients = new QMenu(this);
    MnuPatients->setObjectName(QStringLiteral("MnuPatients"));
    MnuPatients->addAction(ActNewPatient);
    MnuPatients->addAction(ActEditPatient);
    MnuPatients->addAction(ActDeletePatient);
    MnuPatients->addSeparator();
    MnuPatients->addAction(ActResetOrder);
    GrdPatients->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GrdPatients, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        MnuPatients->popup(GrdPatients->viewport()->mapToGlobal(at));
    });

    BtnNewPatient = button("BtnNewPatient", QString());
    BtnEditPatient = button("BtnEditPatient", QString());
    BtnDeletePatient = button("BtnDeletePatient", QString());
    BindButton(BtnNewPatient, ActNewPatient);
    BindButton(BtnEditPatient, ActEditPatient);
    BindButton(BtnDeletePatient, ActDeletePatient);
    // The buttons of the other patient actions; the main window binds them to its actions.
    BtnPrintPatient = button("BtnPrintPatient", QString());
    BtnExport = button("BtnExport", QStringLiteral("E&xport/Import"));
    BtnCalcList = button("BtnCalcList", QString());
    BtnImportGDT = button("BtnImportGDT", QString());
    BtnPrintCpl = button("BtnPrintCpl", QString());
    BtnPrintCpl->setVisible(false);
    BtnSettings = button("BtnSettings", QString());

    auto *search = new QHBoxLayout;
    search->addWidget(LblSearch);
    search->addWidget(EdtPatName, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(search);
    left->addWidget(GrdPatients, 1);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *each : {BtnNewPatient, BtnEditPatient, BtnDeletePatient})
        buttons->addWidget(each);
    buttons->addSpacing(12);
    for (QPushButton *each : {BtnPrintPatient, BtnExport, BtnCalcList, BtnImportGDT, BtnPrintCpl})
        buttons->addWidget(each);
    buttons->addStretch(1);
    buttons->addWidget(BtnSettings);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

void PatientListPage::BindButton(QPushButton *button, QAction *action)
{
    if (!button || !action)
        return;
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
}

// ---- grid
// -----------------------------------------------------------------------------------------

void PatientListPage::AttachGrid()
{
    if (!m_patients)
        return;
    GrdPatients->setModel(m_patients);
    GrdPatients->setSelectionModel(m_patients->SelectionModel());
    // Each new set of rows and columns (open, refresh, another ordering) resets the grid's
    // sections: the widths and orderings kept in the query are put back.
    connect(m_patients, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_applyingLayout = true; });
    connect(m_patients, &QAbstractItemModel::modelReset, this, &PatientListPage::ApplyGridLayout);
    connect(m_patients, &QAbstractItemModel::headerDataChanged, this,
            &PatientListPage::ApplyGridLayout);
    ApplyGridLayout();
}

void PatientListPage::ApplyGridLayout()
{
    m_applyingLayout = true;
    if (m_patients && GrdPatients->model() == m_patients) {
        // The query's columns come in the user's order already: the header shows them as they
        // come (it would otherwise keep earlier moves across the reset).
        QHeaderView *titles = GrdPatients->horizontalHeader();
        if (titles->sectionsMoved())
            for (int logical = 0; logical < titles->count(); ++logical)
                titles->moveSection(titles->visualIndex(logical), logical);
        m_patients->SetupGrid(GrdPatients);
        ShowOrderingIndicator();
        // The stored widths are the least; a title wider than its column ("Geburtsdatum") gets
        // its room. The patients' own texts may be cut, as the user sized them.
        FitColumnsToTexts(GrdPatients, 0);
    }
    m_applyingLayout = false;
}

void PatientListPage::GridWidthsChangedByUser()
{
    // Sections change size also while the grid lays itself out anew; only what the user did is
    // kept.
    if (!m_applyingLayout && m_patients && GrdPatients->model() == m_patients)
        m_patients->TakeGridLayout(GrdPatients);
}

void PatientListPage::GridOrderChangedByUser()
{
    QHeaderView *titles = GrdPatients->horizontalHeader();
    if (m_applyingLayout || !m_patients || GrdPatients->model() != m_patients ||
        !titles->sectionsMoved())
        return;
    m_patients->TakeGridLayout(GrdPatients); // the widths
    QStringList order;
    for (int visual = 0; visual < titles->count(); ++visual)
        order << m_patients->ColumnField(titles->logicalIndex(visual));
    for (const QString &field : m_patients->FieldsIndex())
        if (!order.contains(field))
            order << field;
    m_patients->SetFieldsIndex(order); // a new set of columns: ApplyGridLayout follows
}

void PatientListPage::ShowOrderingIndicator()
{
    QHeaderView *titles = GrdPatients->horizontalHeader();
    const int itemNo = m_patients->OrderingItemNo();
    const int item = qAbs(itemNo);
    int column = -1;
    if (item > 0 && item <= m_patients->OrderingItems().size())
        column = m_patients->FieldColumn(
            FirstOrderField(m_patients->OrderingItems().at(item - 1).Ascending));
    titles->setSortIndicator(column, itemNo < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PatientListPage::GridTitleClick(int column)
{
    if (!m_patients)
        return;
    try {
        m_patients->OrderByColumn(column);
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
    // The header flips its indicator on every click; it shows the query's ordering instead.
    ShowOrderingIndicator();
}

// ---- keys
// -----------------------------------------------------------------------------------------

bool PatientListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdPatients && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        bool handled = false;
        GrdPatientsKeyDown(key->key(), key->modifiers(), handled);
        if (handled)
            return true;
    } else if (watched == EdtPatName && event->type() == QEvent::KeyRelease) {
        EdtPatNameKeyUp(static_cast<QKeyEvent *>(event)->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void PatientListPage::GrdPatientsKeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    if (key == Qt::Key_End && (modifiers & ShiftCtrlAlt) == Qt::ControlModifier && m_patients) {
        // The grid would go to the last row fetched so far; the last patient is further down.
        handled = true;
        try {
            m_patients->Last();
        } catch (const std::exception &error) {
            ReportException(error, this);
        }
        return;
    }
    if (modifiers & ShiftCtrlAlt)
        return;
    QAction *action = nullptr;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        action = ActEditPatient;
        break;
    case Qt::Key_Insert:
        action = ActNewPatient;
        break;
    case Qt::Key_Delete:
        action = ActDeletePatient;
        break;
    default:
        return;
    }
    if (!action->isEnabled())
        return;
    handled = true;
    action->trigger();
}

void PatientListPage::EdtPatNameKeyUp(Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & ShiftCtrlAlt) || !m_patients)
        return;
    try {
        LocatePatientByName(*m_patients, EdtPatName->text());
    } catch (const std::exception &error) {
        ReportException(error, this); // the details of the patient could not be read
    }
}

// ---- actions
// --------------------------------------------------------------------------------------

void PatientListPage::ActNewPatientExecute()
{
    if (!m_patients || !m_patients->Transaction() ||
        !ConnectionUsable(m_patients->Transaction()->database()))
        return;
    int newPaId = 0;
    if (ExecutePatientDialog(this, pmNew, newPaId) != QDialog::Accepted)
        return;
    try {
        m_patients->Refresh();
        m_patients->Locate(QStringLiteral("PA_ID"), newPaId);
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
    emit PatientInserted(newPaId);
}

void PatientListPage::ActEditPatientExecute()
{
    if (!m_patients || !m_patients->HasCurrentRow())
        return;
    const int paId = m_patients->AsInteger(QStringLiteral("PA_ID"));
    int newPaId = 0;
    if (ExecutePatientDialog(this, pmEdit, newPaId) != QDialog::Accepted) {
        // The dialog may have found the patient deleted on another workstation: the list lets go
        // of it too.
        ReportErrors(this, [&] { RefreshWhenGone(paId); });
        return;
    }
    try {
        m_patients->Refresh();
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
    emit PatientEdited();
}

void PatientListPage::ActDeletePatientExecute()
{
    if (!m_patients || !m_patients->HasCurrentRow() || !m_patients->Transaction())
        return;
    const int paId = m_patients->AsInteger(QStringLiteral("PA_ID"));
    try {
        const QString sex =
            FbSelectValue(*m_patients->Transaction(),
                          QStringLiteral("select sex from patients where pa_id = :paid"),
                          {{QStringLiteral("paid"), paId}})
                .toString();
        const QString question =
            DeletePatientQuestion(sex, m_patients->AsString(QStringLiteral("FULLNAME")), siLang);
        if (!MsgBox ||
            MsgBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr) != IDYES)
            return;
    } catch (const std::exception &error) {
        ReportException(error, this);
        return;
    }

    try {
        if (!DeletePatient(m_patients->Transaction()->database(), paId) && MsgBox)
            MsgBox(Text(siLang, "IDS_6",
                        QStringLiteral("Der Patient wurde inzwischen an einem anderen "
                                       "Arbeitsplatz gelöscht.")),
                   MB_ICONWARNING, nullptr);
    } catch (const FbError &error) {
        ShowPatientDbError(error); // a patient held by another user: the lock-conflict text
        return;
    } catch (const std::exception &) {
        MsgBox(CrLf +
                   Text(siLang, "IDS_4",
                        QStringLiteral("Nicht näher spezifizierbarer Zugriffskonflikt. ")) +
                   CrLf + Text(siLang, "IDS_5", QStringLiteral("Abhilfe : Erneut versuchen.")),
               MB_ICONWARNING, nullptr);
        return;
    }
    try {
        m_patients->Refresh();
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
}

void PatientListPage::RefreshWhenGone(int paId)
{
    if (!FbSelectValue(*m_patients->Transaction(),
                       QStringLiteral("select 1 from patients where pa_id = :paid"),
                       {{QStringLiteral("paid"), paId}})
             .isValid())
        m_patients->Refresh();
}

void PatientListPage::ActResetOrderExecute()
{
    if (!DMMain || !m_patients)
        return;
    try {
        m_patients->Close();
        DMMain->SetupQryPatients(); // default widths and column order
        m_patients->SetOrderingItemNo(0);
        m_patients->Open();
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
}
