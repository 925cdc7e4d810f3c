// Writing back a row that a dialog loaded, edited and stores again. Two workstations may have the
// same row open; the later save must not overwrite the earlier one. As the tables have no row
// version, the update names the row's key and, NULL-safe, the columns the dialog read, each with
// the value it had when the dialog loaded it:
//
//     update patients set city = :city
//     where pa_id = :paid and city is not distinct from :old_city
//
// When the update touches no row, the row was changed or deleted in between. The dialog then
// tells the user, keeps what was typed and offers to load the row as it is now.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class FbDatabase;
class FbTransaction;
class QTimeEdit;
class QWidget;

// How a conditional write of a loaded row ended.
enum class RowWrite {
    Written, // the row was as loaded and now holds the new values
    Changed, // another workstation changed the row in between: nothing written
    Vanished // another workstation deleted the row in between: nothing written
};

// The outcome of a conditional update that touched rowsAffected rows: Written when it touched
// one; otherwise Changed when existsSql (a select of the key, with params) still finds the row
// in the transaction, Vanished when it does not. Throws FbError.
RowWrite RowWriteOutcome(qint64 rowsAffected, FbTransaction &transaction, const QString &existsSql,
                         const QVariantMap &params);

// Tells the user that a save was refused (warning icon, owned by the dialog): for a deleted row
// the text `vanished`; for a changed row `changed`, a blank line and `reloadQuestion` with Yes
// and No, No being the default (the input stays). True when the user chose to load the row as
// it is stored now. Nothing is asked for Written.
bool AskAfterRefusedWrite(QWidget *dialog, RowWrite written, const QString &changed,
                          const QString &reloadQuestion, const QString &vanished);

// The day and night start of a period as a dialog read them (the stored time stamps, NULL as an
// invalid QVariant).
struct PeriodStarts {
    QVariant DayStart;
    QVariant NightStart;
};

// The period's starts as stored now; nothing when there is no such period. Throws FbError.
std::optional<PeriodStarts> ReadPeriodStarts(FbTransaction &transaction, qint32 peId);

// After the user asked for the stored starts: reads them in a transaction of its own into `read`
// and shows them in the two edits. Nothing changes when the period is gone. Throws FbError.
void ReloadPeriodStarts(FbDatabase &database, qint32 peId, PeriodStarts &read, QTimeEdit *dayStart,
                        QTimeEdit *nightStart);

// Stores the period's new starts (time stamps) in the transaction when the period still has the
// starts read; Changed or Vanished (nothing written) otherwise. Throws FbError.
RowWrite WritePeriodStarts(FbTransaction &transaction, qint32 peId, const PeriodStarts &read,
                           const PeriodStarts &starts);

class GridQuery;
class FormTranslator;

// Asks whether the periods grid's current period (peId) is to be deleted, with the page's texts
// IDS_0..IDS_2; on "Ja" deletes it in a transaction of its own and reads the periods again. A
// database error rolls back and leaves the grids as they show.
void DeletePeriodAsked(FbDatabase &database, GridQuery &periods, qint32 peId,
                       const FormTranslator &lang, QWidget *owner);
