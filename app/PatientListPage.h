// The content of the main window's patient tab TshPatient: the patient grid GrdPatients on the
// data module's QryPatients (its columns, orderings and the user's layout), the name search
// EdtPatName, the buttons of the page and the actions new, edit, delete and reset column order
// with the grid's pop-up menu MnuPatients.
//
//     auto *page = new PatientListPage(TshPatient, ActEditPatient, ActDeletePatient);
//     TshPatient->layout()->addWidget(page);
//     PatientListPage::BindButton(page->BtnSettings, ActSettings);   // ... the other buttons
//     connect(page, &PatientListPage::PatientInserted, ...);         //
//     FraMeas->MeasuresDataChange() connect(page, &PatientListPage::PatientEdited, ...); // header,
//     WM_REFRESHPWV
//
// The grid keeps the user's column widths and order in the query whenever the user changes them,
// and puts them back whenever the query delivers a new set of rows; the main window writes them
// to the per-user store at closing.
//
// The main window's patient-change handler enables ActEditPatient and ActDeletePatient; the page
// only runs them.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class GridQuery;
class FormTranslator;

// The search key of a typed name as the database upper-cases names (the trigger's UPPER in the
// German collation of NAME): letter by letter within Latin-1, so that "ß" stays "ß", "ÿ" becomes
// "Y" and letters whose capital lies outside Latin-1 ("µ") stay as they are.
QString NameSearchKey(const QString &text);

// Moves the query to the first row (in its present order) whose NAME_UPPER begins with the
// search key of the text; false, without a move, when no row does.
bool LocatePatientByName(GridQuery &patients, const QString &text);

// The question before deleting: "Soll der Patient ..." for sex "M", else "Soll die Patientin ...".
QString DeletePatientQuestion(const QString &sex, const QString &fullName,
                              const FormTranslator *lang = nullptr);

class PatientListPage : public QWidget
{
    Q_OBJECT

public:
    // The page on the data module's QryPatients (DMMain must exist). The edit and delete actions
    // may be the main window's own (whose patient-change handler enables them); the page makes
    // its own when none are given.
    explicit PatientListPage(QWidget *parent = nullptr, QAction *editAction = nullptr,
                             QAction *deleteAction = nullptr);
    ~PatientListPage() override;

    // ---- components ----
    QTableView *GrdPatients;
    QLabel *LblSearch;
    QLineEdit *EdtPatName;
    QPushButton *BtnNewPatient;
    QPushButton *BtnEditPatient;
    QPushButton *BtnDeletePatient;
    QPushButton *BtnPrintPatient;
    QPushButton *BtnExport;
    QPushButton *BtnSettings;
    QPushButton *BtnCalcList;
    QPushButton *BtnImportGDT;
    QPushButton *BtnPrintCpl; // hidden: the GDT export is the complete printout's only caller
    QMenu *MnuPatients;
    QAction *ActNewPatient;
    QAction *ActEditPatient;
    QAction *ActDeletePatient;
    QAction *ActResetOrder;
    FormTranslator *siLang;

    GridQuery *Patients() const { return m_patients; }

    // A button that runs the action and follows its caption, hint, enabled and visible state.
    static void BindButton(QPushButton *button, QAction *action);

public slots:
    void ActNewPatientExecute();
    void ActEditPatientExecute();
    void ActDeletePatientExecute();
    void ActResetOrderExecute();

signals:
    // A new patient was stored and the query stands on it: the ABI list's data-change handler.
    void PatientInserted(int paId);
    // The selected patient was changed and its row read again: the main window's header labels
    // and, in the ABI mode, WM_REFRESHPWV to the ABI list.
    void PatientEdited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents(QAction *editAction, QAction *deleteAction);
    void AttachGrid();
    void GrdPatientsKeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    void EdtPatNameKeyUp(Qt::KeyboardModifiers modifiers);
    void GridTitleClick(int column);
    void GridWidthsChangedByUser();
    void GridOrderChangedByUser();
    void ApplyGridLayout();
    void ShowOrderingIndicator();
    // Reads the list again when the patient is no longer stored.
    void RefreshWhenGone(int paId);

    GridQuery *m_patients;
    bool m_applyingLayout = false;
};
