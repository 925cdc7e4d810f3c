/*
 * Adds and edits patients, with the checks and database work in free functions that need no
 * window. ExecutePatientDialog creates the dialog, calls LoadPatient and then runs it; OK leads
 * through ValidatePatient. An edited patient is saved while the dialog is still open, a new one
 * after it has closed. m_read holds the row as last read, and an update succeeds only if the
 * database still matches it. Inserts and lookups run in the transaction of DMMain's patient query,
 * while updates and deletes open a short one of their own.
 */
#include "PatientDialog.h"

#include "ColumnLengths.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "ErrorReport.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{

const QString FormName = QStringLiteral("FrmPatient");
// PatientRecord appends it to a new number and PatientNoBSortKey to a sort key. NewPatNoMaxLength
// reserves its two characters, so a suffix of another length needs that constant changed too.
const QString SuffixB = QStringLiteral("-B");
constexpr int PatNoDigits = 8;
// A new number is typed without its "-B"; a stored one is shown and changed in full.
constexpr int NewPatNoMaxLength = ColumnLength::PatientNo - 2;
// Room for two-digit day and month, a four-digit year and two separators, as in "05.03.1960".
constexpr int BirthdayMaxLength = 10;
// Both limits are in centimetres and count as valid themselves.
constexpr double SmallestSize = 10;
constexpr double LargestSize = 300;
constexpr double SmallestStoredMeasure = 1; // size and weight below this are stored as NULL

// The update applies only to the row as the dialog read it: each edited column is compared
// (NULL-safe) with the value read, so that a row changed or deleted in between is left alone.
const QString UpdateSql = QStringLiteral(
    "update patients set   pa_no = :pano,   name = :name,   prename = :prename,   sex = :sex,   "
    "date_of_birth = :dob,   insurance_no = :insno,   pa_size = :pasize,   weight = :weight,   "
    "street = :street,   city = :city,   remarks = :remarks where   (pa_id = :paid)"
    " and (pa_no is not distinct from :old_pano) and (name is not distinct from :old_name)"
    " and (prename is not distinct from :old_prename) and (sex is not distinct from :old_sex)"
    " and (date_of_birth is not distinct from :old_dob)"
    " and (insurance_no is not distinct from :old_insno)"
    " and (pa_size is not distinct from :old_pasize) and (weight is not distinct from :old_weight)"
    " and (street is not distinct from :old_street) and (city is not distinct from :old_city)"
    " and (remarks is not distinct from :old_remarks)");
// PatientRecordFromRow fetches these columns by name, so a column added there has to be added here
// as well.
const QString SelectSql = QStringLiteral(
    "select pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, city, "
    "remarks from patients where pa_id = :paid");
// Used after an update that hit no row, to tell a changed row from a deleted one.
const QString ExistsSql = QStringLiteral("select 1 from patients where pa_id = :paid");
// plz is the one column here without a counterpart in StoredPatientRecord; InsertPatient binds it
// separately.
const QString InsertSql = QStringLiteral(
    "insert into patients   (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, "
    "pa_size, weight, street, plz, city, remarks) values   (:paid, :pano, :name, :prename, :sex, "
    ":dob, :insno, :pasize, :weight, :street, :plz, :city, :remarks)");
const QString DeleteSql = QStringLiteral("delete from patients where   pa_id = :paid");

// Trimming serves the test alone: "  " becomes NULL, but " Anna" is stored with its leading blank.
QVariant NullWhenBlank(const QString &text)
{
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}

// No value and 0.5 both give NULL; 1 is stored.
QVariant NullBelowOne(const std::optional<double> &value)
{
    return value && *value >= SmallestStoredMeasure ? QVariant(*value) : QVariant();
}

// Binds the record to the parameters named after its columns, each with the prefix.
void BindRecord(FbQuery &query, const StoredPatientRecord &record,
                const QString &prefix = QString())
{
    // UpdatePatient calls this twice on one query, without a prefix for the new values (:pano) and
    // with "old_" for the values read (:old_pano). A new column needs a line here and its
    // parameters in both InsertSql and UpdateSql.
    query.setParam(prefix + QStringLiteral("pano"), record.PaNo);
    query.setParam(prefix + QStringLiteral("name"), record.Name);
    query.setParam(prefix + QStringLiteral("prename"), record.PreName);
    query.setParam(prefix + QStringLiteral("sex"), record.Sex);
    query.setParam(prefix + QStringLiteral("dob"), record.DateOfBirth);
    query.setParam(prefix + QStringLiteral("insno"), record.InsuranceNo);
    query.setParam(prefix + QStringLiteral("pasize"), record.PaSize);
    query.setParam(prefix + QStringLiteral("weight"), record.Weight);
    query.setParam(prefix + QStringLiteral("street"), record.Street);
    query.setParam(prefix + QStringLiteral("city"), record.City);
    query.setParam(prefix + QStringLiteral("remarks"), record.Remarks);
}

// Rolls back without letting a second error hide the first one.
void RollbackQuietly(FbTransaction &transaction)
{
    try {
        transaction.rollback();
    } catch (const std::exception &) {
    }
}

// Works without a translator too, so the checks can produce German texts when no dialog exists.
QString Text(const FormTranslator *lang, const char *id, const QString &german)
{
    return lang ? lang->GetTextOrDefault(QString::fromLatin1(id), german) : german;
}

LanguageSwitcher *Dispatcher()
{
    return DMMain ? DMMain->siLangDispatcher : nullptr;
}

// A QDateTime format with one-digit day and month fields accepted as well ("d.M.yyyy").
QString LenientDateFormat(QString format)
{
    // Turns "dd.MM.yyyy" into "d.M.yyyy" and leaves "d.M.yyyy" alone. It suits numeric formats
    // only: "ddd" would shrink to "dd" and change its meaning, which BirthdayDateFormat rules out
    // beforehand.
    format.replace(QStringLiteral("dd"), QStringLiteral("d"));
    format.replace(QStringLiteral("MM"), QStringLiteral("M"));
    return format;
}

} // namespace

// ---- the work without a window ------------------------------------------------------------------

PatientTexts PatientTexts::FromLanguage(const FormTranslator *lang)
{
    // A new PatientTexts already holds the German defaults, so every text is passed as its own
    // fallback and survives where no translation is found.
    PatientTexts texts;
    texts.NameMissing = Text(lang, "IDS_2", texts.NameMissing);
    texts.PatNoMissing = Text(lang, "IDS_3", texts.PatNoMissing);
    texts.PatNoTakenBefore = Text(lang, "IDS_4", texts.PatNoTakenBefore);
    texts.PatNoTakenAfter = Text(lang, "IDS_5", texts.PatNoTakenAfter);
    texts.NoDate = Text(lang, "IDS_6", texts.NoDate);
    texts.SizeBefore = Text(lang, "IDS_7", texts.SizeBefore);
    texts.SizeAfter = Text(lang, "IDS_8", texts.SizeAfter);
    texts.ChangedMeanwhile = Text(lang, "IDS_9", texts.ChangedMeanwhile);
    texts.ReloadQuestion = Text(lang, "IDS_10", texts.ReloadQuestion);
    texts.DeletedMeanwhile = Text(lang, "IDS_11", texts.DeletedMeanwhile);
    texts.Storage = TextStorageCheck(lang ? lang->Dispatcher() : nullptr);
    return texts;
}

// Gives the one format used for showing, parsing and labelling the birth date, so what ShowRecord
// writes can be read back by ParseShortDate. A purely numeric locale format is returned unchanged,
// separators included.
QString BirthdayDateFormat()
{
    const QString format = GridQuery::ShortDateFormat();
    if (!format.contains(QStringLiteral("MMM")) && !format.contains(QStringLiteral("ddd")))
        return format;
    // Month or day names do not fit the field and are hard to type: digits in the locale's
    // order of day, month and year instead.
    std::pair<qsizetype, QString> parts[] = {
        {format.indexOf(QLatin1Char('d')), QStringLiteral("dd")},
        {format.indexOf(QLatin1Char('M')), QStringLiteral("MM")},
        {format.indexOf(QLatin1Char('y')), QStringLiteral("yyyy")}};
    // Sorting by position keeps the locale's order: in "MMM d, yyyy" the month is at 0, the day at
    // 4 and the year at 7, which gives "MM.dd.yyyy".
    std::stable_sort(std::begin(parts), std::end(parts),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return parts[0].second + QLatin1Char('.') + parts[1].second + QLatin1Char('.') +
           parts[2].second;
}

// An invalid date stands for both empty and unreadable text, so a caller that must tell them apart
// has to test for empty text first, as CheckPatient does.
QDate ParseShortDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDate();
    const QString format = BirthdayDateFormat();
    const QLocale locale;
    // The exact format is tried first, then the lenient one: with "dd.MM.yyyy", "05.03.1960" fits
    // at once and "5.3.1960" on the second attempt.
    QDate date = locale.toDate(trimmed, format);
    if (!date.isValid())
        date = locale.toDate(trimmed, LenientDateFormat(format));
    return date;
}

// Pads with zeros on the left to eight characters, so "123" becomes "00000123-B". A longer number
// is not cut: "123456789" becomes "123456789-B". The result must have the form stored in
// pa_no_sort, or PatientNoSortKeyExists finds no match.
QString PatientNoBSortKey(const QString &number)
{
    return number.rightJustified(PatNoDigits, QLatin1Char('0')) + SuffixB;
}

// The constant 1 is selected merely to have a value: a valid result means that a row matched.
bool PatientNoSortKeyExists(FbTransaction &transaction, const QString &sortKey)
{
    return FbSelectValue(transaction,
                         QStringLiteral("select 1 from patients where pa_no_sort = :pns"),
                         {{QStringLiteral("pns"), sortKey}})
        .isValid();
}

// Returns the problems in the order they are to be shown; an empty list means the input may be
// stored. A missing name or number ends the check with that single problem, while the later checks
// add theirs side by side. The database is reached only through numberTaken, so the function runs
// without one.
QVector<PatientProblem> CheckPatient(const PatientInput &input, PatientMode mode,
                                     const std::function<bool(const QString &)> &numberTaken,
                                     const PatientTexts &texts)
{
    QVector<PatientProblem> problems;
    if (input.Name.trimmed().isEmpty()) {
        problems.append({PatientField::Name, texts.NameMissing});
        return problems;
    }
    if (input.PatNo.trimmed().isEmpty()) {
        problems.append({PatientField::PatNo, texts.PatNoMissing});
        return problems;
    }
    // Text the database's character set cannot hold is refused, not stored with "?".
    const std::pair<PatientField, const QString *> texts8859[] = {
        {PatientField::Name, &input.Name},      {PatientField::PreName, &input.PreName},
        {PatientField::PatNo, &input.PatNo},    {PatientField::InsuranceNo, &input.InsuranceNo},
        {PatientField::Street, &input.Street},  {PatientField::City, &input.City},
        {PatientField::Remarks, &input.Remarks}};
    // Remembers whether the number itself passed the character set check, because the lookup below
    // would send it to the database. A problem in another field does not prevent the lookup.
    bool patNoStorable = true;
    for (const auto &[field, text] : texts8859) {
        const QString problem = texts.Storage.Problem(*text);
        if (problem.isEmpty())
            continue;
        problems.append({field, problem});
        patNoStorable = patNoStorable && field != PatientField::PatNo;
    }
    // A number the database cannot hold cannot be looked up either.
    if (mode == pmNew && patNoStorable && numberTaken &&
        numberTaken(PatientNoBSortKey(input.PatNo)))
        problems.append(
            {PatientField::PatNo, texts.PatNoTakenBefore + input.PatNo + texts.PatNoTakenAfter});
    // Blanks alone are not empty text and do not parse, so they are reported as a wrong date. An
    // empty field passes and is stored as NULL.
    if (!input.Birthday.isEmpty() && !ParseShortDate(input.Birthday).isValid())
        problems.append({PatientField::Birthday, input.Birthday + texts.NoDate});
    // A size left empty is accepted. 10 and 300 pass, 9.9 and 300.1 do not. The final true makes
    // the dialog the owner of this message in ValidatePatient.
    if (input.Size && (*input.Size < SmallestSize || *input.Size > LargestSize))
        problems.append({PatientField::Size,
                         texts.SizeBefore +
                             GridQuery::FormatValue(*input.Size, QStringLiteral("##0.0")) +
                             texts.SizeAfter,
                         true});
    return problems;
}

// Converts without checking, so CheckPatient has to come first: an unreadable birth date would
// silently become NULL here.
StoredPatientRecord PatientRecord(const PatientInput &input, PatientMode mode)
{
    StoredPatientRecord record;
    // A new number "123" is stored as "123-B". In edit mode the field already shows the stored
    // number in full, and a second suffix would be wrong.
    record.PaNo = mode == pmNew ? input.PatNo + SuffixB : input.PatNo;
    record.Name = input.Name;
    record.PreName = NullWhenBlank(input.PreName);
    record.Sex = input.SexIndex == 0 ? QStringLiteral("M") : QStringLiteral("F");
    const QDate birthday = ParseShortDate(input.Birthday);
    record.DateOfBirth = birthday.isValid() ? QVariant(birthday) : QVariant();
    // Insurance number, street and city are passed on as typed even when empty, unlike first name
    // and remarks, which become NULL when blank.
    record.InsuranceNo = input.InsuranceNo;
    record.PaSize = NullBelowOne(input.Size);
    record.Weight = NullBelowOne(input.Weight);
    record.Street = input.Street;
    record.City = input.City;
    record.Remarks = NullWhenBlank(input.Remarks);
    return record;
}

// Works on whatever source the callback reads: the current row of the patient list in LoadPatient,
// a fresh query in ReadPatient. Values are kept exactly as delivered, NULL included, because
// UpdatePatient compares them with the stored row; tidying them here would make it refuse
// unchanged rows.
StoredPatientRecord PatientRecordFromRow(const std::function<QVariant(const QString &)> &field)
{
    const auto column = [&field](const char *name) { return field(QString::fromLatin1(name)); };
    StoredPatientRecord record;
    record.PaNo = column("PA_NO");
    record.Name = column("NAME");
    record.PreName = column("PRENAME");
    record.Sex = column("SEX");
    record.DateOfBirth = column("DATE_OF_BIRTH");
    record.InsuranceNo = column("INSURANCE_NO");
    record.PaSize = column("PA_SIZE");
    record.Weight = column("WEIGHT");
    record.Street = column("STREET");
    record.City = column("CITY");
    record.Remarks = column("REMARKS");
    return record;
}

// No value means that the row is gone; database errors arrive as exceptions instead.
std::optional<StoredPatientRecord> ReadPatient(FbTransaction &transaction, int paId)
{
    FbQuery query(transaction, SelectSql);
    query.setParam(QStringLiteral("paid"), paId);
    query.open();
    if (!query.next())
        return std::nullopt;
    return PatientRecordFromRow([&query](const QString &name) { return query.value(name); });
}

// read is the row as the user first saw it, record what is to replace it. If another user changed
// the city meanwhile, :old_city no longer matches, no row is updated and the caller learns the
// reason from the result.
RowWrite UpdatePatient(FbDatabase &database, int paId, const StoredPatientRecord &read,
                       const StoredPatientRecord &record)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    FbQuery query(transaction, UpdateSql);
    BindRecord(query, record);
    BindRecord(query, read, QStringLiteral("old_"));
    query.setParam(QStringLiteral("paid"), paId);
    query.execute();
    // Evaluated before the commit, since the check whether the row still exists runs in this same
    // transaction.
    const RowWrite written = RowWriteOutcome(query.rowsAffected(), transaction, ExistsSql,
                                             {{QStringLiteral("paid"), paId}});
    if (written == RowWrite::Written)
        transaction.commit();
    return written;
    // Otherwise, and on an error, the transaction rolls back on destruction.
}

// Returns the id of the new row. Because the transaction is shared, a failure rolls back whatever
// else is pending in it, too.
int InsertPatient(FbTransaction &shared, const StoredPatientRecord &record)
{
    try {
        // The id comes from the database's own procedure, before the insert, so it is known here
        // without reading the new row back.
        const int paId =
            FbSelectValue(shared, QStringLiteral("select * from sp_gen_patients_id")).toInt();
        FbQuery query(shared, InsertSql);
        BindRecord(query, record);
        query.setParam(QStringLiteral("paid"), paId);
        query.setParam(QStringLiteral("plz"), QString(QLatin1String("")));
        query.execute();
        // Makes the row permanent but keeps the transaction usable for the patient query that
        // shares it; a plain commit would end it.
        shared.commitRetaining();
        return paId;
    } catch (...) {
        RollbackQuietly(shared);
        // Rethrows the original error; one raised by the rollback has already been swallowed.
        throw;
    }
}

// Deletes by id alone, without comparing the contents as UpdatePatient does. False means there was
// no such row any more, which is not treated as an error.
bool DeletePatient(FbDatabase &database, int paId)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    FbQuery query(transaction, DeleteSql);
    query.setParam(QStringLiteral("paid"), paId);
    query.execute();
    const bool deleted = query.rowsAffected() > 0;
    transaction.commit();
    return deleted;
}

// A deadlock that also carries the update conflict and concurrent transaction codes means that
// another transaction has changed the same row. It is given the text for a lock conflict; message,
// state and codes are carried over unchanged. Other errors, including deadlocks without both
// codes, keep their usual text.
QString PatientDbErrorText(const FbError &error)
{
    constexpr qint64 UpdateConflict = 335544451;
    constexpr qint64 ConcurrentTransaction = 335544878;
    if (error.errorCode() == FbCode::Deadlock && error.hasCode(UpdateConflict) &&
        error.hasCode(ConcurrentTransaction))
        return DbErrorText(
            FbError(error.message(), FbCode::LockConflict, error.sqlState(), error.codes()));
    return DbErrorText(error);
}

void ShowPatientDbError(const FbError &error)
{
    const QString text = PatientDbErrorText(error);
    // MsgBox can be unset, in which case the text goes to the log. It is passed through "%s" so
    // that a percent sign in it is not taken as a format.
    if (MsgBox)
        MsgBox(text, MB_ICONWARNING, nullptr);
    else
        qWarning("%s", qPrintable(text));
}

// Gives an empty number without DMMain.
QString NextFreePatientNo(QWidget *owner)
{
    QString number;
    if (DMMain)
        DMMain->NextPatientNoB(owner, number);
    return number;
}

// ---- the dialog ---------------------------------------------------------------------------------

PatientDialog::PatientDialog(PatientMode mode, QWidget *owner)
    : QDialog(owner), m_mode(mode), m_patients(DMMain ? DMMain->QryPatients : nullptr)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Patient"));
    // The widgets have to exist before siLang->Apply() below. The window title set above is
    // provisional; LoadPatient replaces it according to the mode.
    CreateComponents();
    siLang = new FormTranslator(FormName, this, Dispatcher());
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->Apply();
}

PatientDialog::~PatientDialog() = default;

// The small helpers create a control, give it its object name and make the dialog its parent,
// which also deletes it. An edit is created before its label because the label takes it as its
// buddy.
void PatientDialog::CreateComponents()
{
    const auto label = [this](const char *name, const QString &text, QWidget *buddy) {
        auto *created = new QLabel(text, this);
        created->setObjectName(QString::fromLatin1(name));
        // The buddy receives the focus when the letter after "&" is pressed with Alt. Units and
        // the date format have no field to jump to and pass null.
        if (buddy)
            created->setBuddy(buddy);
        return created;
    };
    const auto edit = [this](const char *name, int maxLength) {
        auto *created = new QLineEdit(this);
        created->setObjectName(QString::fromLatin1(name));
        created->setMaxLength(maxLength);
        return created;
    };
    const auto group = [this](const char *name, const QString &title) {
        auto *created = new QGroupBox(title, this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    const auto decimal = [this](const char *name) {
        auto *created = new DecimalEdit(this);
        created->setObjectName(QString::fromLatin1(name));
        created->SetDecimals(2);
        return created;
    };

    // Created in the order of the form, which is also the tab order.
    GrpPersonal = group("GrpPersonal", QStringLiteral("Persönliche Daten"));
    EdtName = edit("EdtName", ColumnLength::PatientName);
    LblName = label("LblName", QStringLiteral("&Name"), EdtName);
    EdtPreName = edit("EdtPreName", ColumnLength::PatientPreName);
    LblPreName = label("LblPreName", QStringLiteral("&Vorname"), EdtPreName);
    EdtBirthday = edit("EdtBirthday", BirthdayMaxLength);
    LblBirthday = label("LblBirthday", QStringLiteral("&Geburtsdatum"), EdtBirthday);
    LblDateFormat = label("LblDateFormat", QStringLiteral("TT.MM.JJJJ"), nullptr);
    GrpSex = group("GrpSex", QString());
    RdbMale = new QRadioButton(QStringLiteral("Männli&ch"), GrpSex);
    RdbMale->setObjectName(QStringLiteral("RdbMale"));
    RdbFemale = new QRadioButton(QStringLiteral("Wei&blich"), GrpSex);
    RdbFemale->setObjectName(QStringLiteral("RdbFemale"));
    // One of the two buttons is thus checked from the start, and as Qt keeps siblings exclusive,
    // one stays checked. Input() relies on this when it looks at RdbMale alone.
    RdbMale->setChecked(true);

    GrpAddress = group("GrpAddress", QStringLiteral("Adresse"));
    EdtStreet = edit("EdtStreet", ColumnLength::PatientStreet);
    LblStreet = label("LblStreet", QStringLiteral("Str&aße"), EdtStreet);
    EdtCity = edit("EdtCity", ColumnLength::PatientCity);
    LblCity = label("LblCity", QStringLiteral("P&LZ / Ort"), EdtCity);

    GrpMeasures = group("GrpMeasures", QStringLiteral("Maße"));
    EdtSize = decimal("EdtSize");
    LblSize = label("LblSize", QStringLiteral("G&röße"), EdtSize);
    LblSizeUnit = label("LblSizeUnit", QStringLiteral("cm"), nullptr);
    EdtWeight = decimal("EdtWeight");
    LblWeight = label("LblWeight", QStringLiteral("Ge&wicht"), EdtWeight);
    LblWeightUnit = label("LblWeightUnit", QStringLiteral("kg"), nullptr);

    GrpOther = group("GrpOther", QStringLiteral("Sonstiges"));
    EdtPatNo = edit("EdtPatNo", NewPatNoMaxLength);
    // Lets eventFilter see mouse clicks on the number, which is how the locked field is opened.
    EdtPatNo->installEventFilter(this);
    LblPatNo = label("LblPatNo", QStringLiteral("&Patienten-Nr."), EdtPatNo);
    EdtInsuranceNo = edit("EdtInsuranceNo", ColumnLength::PatientInsuranceNo);
    LblInsuranceNo = label("LblInsuranceNo", QStringLiteral("Ver&sicherten-Nr."), EdtInsuranceNo);
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    // Tab moves on to the next control instead of being typed into the remarks.
    MmoRemarks->setTabChangesFocus(true);
    LblRemarks = label("LblRemarks", QStringLiteral("Be&merkungen"), MmoRemarks);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &PatientDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // ---- layout ----
    auto *sexLayout = new QHBoxLayout(GrpSex);
    sexLayout->addWidget(RdbMale);
    sexLayout->addWidget(RdbFemale);

    auto *birthday = new QHBoxLayout;
    birthday->addWidget(EdtBirthday);
    birthday->addWidget(LblDateFormat);
    auto *personal = new QFormLayout(GrpPersonal);
    personal->addRow(LblName, EdtName);
    personal->addRow(LblPreName, EdtPreName);
    personal->addRow(LblBirthday, birthday);
    personal->addRow(GrpSex);

    auto *address = new QFormLayout(GrpAddress);
    address->addRow(LblStreet, EdtStreet);
    address->addRow(LblCity, EdtCity);

    auto *measures = new QGridLayout(GrpMeasures);
    measures->addWidget(LblSize, 0, 0);
    measures->addWidget(EdtSize, 0, 1);
    measures->addWidget(LblSizeUnit, 0, 2);
    measures->addWidget(LblWeight, 1, 0);
    measures->addWidget(EdtWeight, 1, 1);
    measures->addWidget(LblWeightUnit, 1, 2);

    auto *other = new QFormLayout(GrpOther);
    other->addRow(LblPatNo, EdtPatNo);
    other->addRow(LblInsuranceNo, EdtInsuranceNo);
    other->addRow(LblRemarks, MmoRemarks);

    auto *groups = new QGridLayout;
    groups->addWidget(GrpPersonal, 0, 0);
    groups->addWidget(GrpAddress, 1, 0);
    groups->addWidget(GrpMeasures, 0, 1);
    groups->addWidget(GrpOther, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}

// Has to run between construction and exec(): it locks the number, sets its length and fills the
// fields. In edit mode it also sets m_paId and m_read, without which SavePatient could not find or
// compare the row.
void PatientDialog::LoadPatient()
{
    // Shows the format really in use, for example "DD.MM.YYYY", in place of the fixed German text.
    // Setting it after the constructor's siLang->Apply() keeps it from being overwritten by a
    // translation.
    LblDateFormat->setText(BirthdayDateFormat().toUpper());
    SetPatNoLocked(true);
    // Must come before the text is set: QLineEdit cuts longer text, and a stored number with its
    // suffix may exceed the limit for new ones.
    EdtPatNo->setMaxLength(m_mode == pmNew ? NewPatNoMaxLength : ColumnLength::PatientNo);
    if (m_mode == pmNew) {
        setWindowTitle(Text(siLang, "IDS_0", QStringLiteral("Patient hinzufügen")));
        EdtBirthday->clear();
        EdtPatNo->setText(NextFreePatientNo(this));
        return;
    }
    setWindowTitle(Text(siLang, "IDS_1", QStringLiteral("Patient ändern")));
    if (!m_patients)
        return;
    // The id is kept so that saving and reloading stay with this patient whichever row the list
    // stands on later.
    m_paId = m_patients->AsInteger(QStringLiteral("PA_ID"));
    // These values come from the list, not from a fresh read. If the list is out of date, the
    // update finds a difference and is refused instead of overwriting newer data.
    m_read =
        PatientRecordFromRow([this](const QString &name) { return m_patients->FieldByName(name); });
    ShowRecord(m_read);
}

// Fills the fields but leaves m_read alone; callers set that themselves. NULL texts and dates
// appear as empty fields, NULL size and weight are passed on as 0, and a sex other than "M"
// selects RdbFemale.
void PatientDialog::ShowRecord(const StoredPatientRecord &record)
{
    const auto text = [](const QVariant &value) {
        return value.isNull() ? QString() : value.toString();
    };
    EdtName->setText(text(record.Name));
    EdtPreName->setText(text(record.PreName));
    const QDate birthday = record.DateOfBirth.toDate();
    EdtBirthday->setText(birthday.isValid() ? QLocale().toString(birthday, BirthdayDateFormat())
                                            : QString());
    (text(record.Sex) == QLatin1String("M") ? RdbMale : RdbFemale)->setChecked(true);
    EdtStreet->setText(text(record.Street));
    EdtCity->setText(text(record.City));
    EdtSize->SetAsFloat(record.PaSize.toDouble());
    EdtWeight->SetAsFloat(record.Weight.toDouble());
    EdtPatNo->setText(text(record.PaNo));
    EdtInsuranceNo->setText(text(record.InsuranceNo));
    MmoRemarks->setPlainText(text(record.Remarks));
}

// Replaces what the user has typed with the stored row. True means that the fields now show that
// row; in the other cases fields and m_read stay as they were.
bool PatientDialog::ReloadPatient()
{
    FbTransaction *shared = m_patients ? m_patients->Transaction() : nullptr;
    if (!shared)
        return false;
    try {
        const std::optional<StoredPatientRecord> stored = ReadPatient(*shared, m_paId);
        if (!stored) {
            ReportRefusedWrite(RowWrite::Vanished);
            return false;
        }
        // m_read has to change together with the fields. With the old values still in it, the next
        // save would be refused again.
        m_read = *stored;
        ShowRecord(m_read);
        return true;
    } catch (const FbError &error) {
        ShowPatientDbError(error);
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
    return false;
}

// Tells the user why nothing was written. When the answer calls for it, the stored row is loaded,
// which discards the input.
void PatientDialog::ReportRefusedWrite(RowWrite written)
{
    const PatientTexts texts = PatientTexts::FromLanguage(siLang);
    if (AskAfterRefusedWrite(this, written, texts.ChangedMeanwhile, texts.ReloadQuestion,
                             texts.DeletedMeanwhile))
        ReloadPatient();
}

// Takes the texts as typed, untrimmed; blanks are dealt with in CheckPatient and PatientRecord.
PatientInput PatientDialog::Input() const
{
    PatientInput input;
    input.Name = EdtName->text();
    input.PreName = EdtPreName->text();
    input.Birthday = EdtBirthday->text();
    input.SexIndex = RdbMale->isChecked() ? 0 : 1;
    input.Street = EdtStreet->text();
    input.City = EdtCity->text();
    // An empty field gives no value at all rather than 0, which the range check would refuse.
    if (!EdtSize->text().isEmpty())
        input.Size = EdtSize->AsFloat();
    if (!EdtWeight->text().isEmpty())
        input.Weight = EdtWeight->AsFloat();
    input.PatNo = EdtPatNo->text();
    input.InsuranceNo = EdtInsuranceNo->text();
    input.Remarks = MmoRemarks->toPlainText();
    return input;
}

// ValidatePatient uses the result without a null check, so a value added to PatientField needs a
// case here. Leaving out a default lets compilers warn when one is missing.
QWidget *PatientDialog::FieldWidget(PatientField field) const
{
    switch (field) {
    case PatientField::Name:
        return EdtName;
    case PatientField::PatNo:
        return EdtPatNo;
    case PatientField::Birthday:
        return EdtBirthday;
    case PatientField::Size:
        return EdtSize;
    case PatientField::PreName:
        return EdtPreName;
    case PatientField::Street:
        return EdtStreet;
    case PatientField::City:
        return EdtCity;
    case PatientField::InsuranceNo:
        return EdtInsuranceNo;
    case PatientField::Remarks:
        return MmoRemarks;
    }
    return nullptr;
}

bool PatientDialog::ValidatePatient()
{
    FbTransaction *shared = m_patients ? m_patients->Transaction() : nullptr;
    // Without a patient query there is nothing to search, and the number counts as free.
    const auto numberTaken = [shared](const QString &sortKey) {
        return shared && PatientNoSortKeyExists(*shared, sortKey);
    };
    const QVector<PatientProblem> problems =
        CheckPatient(Input(), m_mode, numberTaken, PatientTexts::FromLanguage(siLang));
    // The problems are shown one after another, with the focus moved first so that the field
    // concerned is marked behind its message. After several messages the focus rests on the last
    // field reported.
    for (const PatientProblem &problem : problems) {
        FieldWidget(problem.Field)->setFocus();
        if (MsgBox)
            MsgBox(problem.Text, MB_ICONWARNING, problem.OwnedByDialog ? this : nullptr);
    }
    return problems.isEmpty();
}

bool PatientDialog::SavePatient()
{
    // Both results are cleared first, so that an earlier attempt in the same dialog cannot be
    // mistaken for this one. m_saveRefused separates a refused update from the other reasons for
    // returning false.
    m_newPaId = 0;
    m_saveRefused = false;
    FbTransaction *shared = m_patients ? m_patients->Transaction() : nullptr;
    if (!shared)
        return false;
    // Built from the fields as they stand; ValidatePatient must have accepted them.
    const StoredPatientRecord record = PatientRecord(Input(), m_mode);
    try {
        if (m_mode == pmNew) {
            m_newPaId = InsertPatient(*shared, record);
            return true;
        }
        // Only the connection is taken from the shared transaction; the update commits in its own,
        // leaving the list's transaction untouched.
        const RowWrite written = UpdatePatient(shared->database(), m_paId, m_read, record);
        if (written != RowWrite::Written) {
            m_saveRefused = true;
            ReportRefusedWrite(written);
            return false;
        }
        // The row as stored is what a further save of this dialog starts from.
        if (const std::optional<StoredPatientRecord> stored = ReadPatient(*shared, m_paId))
            m_read = *stored;
        return true;
    } catch (const FbError &error) {
        // The error has been shown by the time false is returned, so callers need not report it
        // again.
        ShowPatientDbError(error);
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
    return false;
}

// A new patient is merely accepted here and inserted by ExecutePatientDialog. For an edited one a
// refused write keeps the dialog open; after another error, already reported, it closes.
void PatientDialog::BtnOKClick()
{
    if (!ValidatePatient())
        return;
    // A changed patient is stored while the dialog is still open: when another workstation
    // changed or deleted the patient in between, the dialog stays open with the input.
    if (m_mode == pmEdit && !SavePatient() && m_saveRefused)
        return;
    accept();
}

// The read-only property of the field is the one place where the lock is kept.
bool PatientDialog::PatNoUnlocked() const
{
    return !EdtPatNo->isReadOnly();
}

void PatientDialog::SetPatNoLocked(bool locked)
{
    EdtPatNo->setReadOnly(locked);
    // A locked field looks like the form behind it; an unlocked one like any edit.
    QPalette colours = EdtPatNo->palette();
    // The colour comes from the dialog's palette, since locking has overwritten the field's own
    // Base colour and unlocking could not recover it from there.
    colours.setColor(QPalette::Base, palette().color(locked ? QPalette::Window : QPalette::Base));
    EdtPatNo->setPalette(colours);
}

// Ctrl with a left click opens the number for typing, and it stays open until LoadPatient locks it
// again. Other clicks change nothing.
void PatientDialog::EdtPatNoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button == Qt::LeftButton && (modifiers & Qt::ControlModifier))
        SetPatNoLocked(false);
}

bool PatientDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtPatNo && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        EdtPatNoMouseDown(mouse->button(), mouse->modifiers());
    }
    // The click is passed on rather than consumed, so the field still places its cursor as usual.
    return QDialog::eventFilter(watched, event);
}

// Returns the dialog's result and sets newPaId to the id of an inserted patient. It stays 0 after
// cancelling, in edit mode and when the insert fails; in that last case the result is still
// Accepted, so newPaId is what tells whether a patient was added.
int ExecutePatientDialog(QWidget *owner, PatientMode mode, int &newPaId)
{
    newPaId = 0;
    // Lives until the function returns, so SavePatient can still read the fields after the window
    // has closed.
    PatientDialog dialog(mode, owner);
    dialog.LoadPatient();
    const int result = dialog.exec();
    // A changed patient was stored on OK already.
    if (result == QDialog::Accepted && mode == pmNew && dialog.SavePatient())
        newPaId = dialog.NewPaId();
    return result;
}
