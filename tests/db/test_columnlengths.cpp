// The column lengths the dialogs and imports hold texts to (ColumnLengths.h) are those of the
// schema the program creates and upgrades to.
#include "ColumnLengths.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

// Looks up each listed column in the system tables of a fresh temporary database and compares its
// declared length with the constant. Changing a length on one side only, schema or constant, fails
// here.
TEST(ColumnLengths, AreTheLengthsOfTheSchema)
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    // Names are in upper case because Firebird stores unquoted identifiers that way and the query
    // compares them exactly.
    const struct {
        const char *Table;
        const char *Column;
        int Length;
    } columns[] = {
        {"PATIENTS", "PA_NO", ColumnLength::PatientNo},
        {"PATIENTS", "NAME", ColumnLength::PatientName},
        {"PATIENTS", "PRENAME", ColumnLength::PatientPreName},
        {"PATIENTS", "SEX", ColumnLength::PatientSex},
        {"PATIENTS", "STREET", ColumnLength::PatientStreet},
        {"PATIENTS", "PLZ", ColumnLength::PatientPlz},
        {"PATIENTS", "CITY", ColumnLength::PatientCity},
        {"PATIENTS", "INSURANCE_NO", ColumnLength::PatientInsuranceNo},
        {"SETTINGS", "NAME", ColumnLength::SettingName},
        {"SETTINGS", "CONTENT", ColumnLength::SettingContent},
        {"REM_TEMPLATES", "TE_NAME", ColumnLength::TemplateName},
        {"OSZ_PROFILES", "POS", ColumnLength::ProfilePos},
        {"PWTS", "POS", ColumnLength::PwtPos},
        {"PERIODS", "DEVICE", ColumnLength::PeriodDevice},
    };
    for (const auto &c : columns) {
        // A relation field names only its domain in rdb$field_source, so the length comes from the
        // joined rdb$fields row. rdb$character_length counts characters, where rdb$field_length
        // would count bytes.
        FbQuery q(tr, "select f.rdb$character_length from rdb$relation_fields r "
                      "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
                      "where r.rdb$relation_name = :t and r.rdb$field_name = :c");
        q.setParam("t", QString::fromLatin1(c.Table)).setParam("c", QString::fromLatin1(c.Column));
        q.open();
        // A missing column ends the test, since there is no row to read; a wrong length lets the
        // loop go on.
        ASSERT_TRUE(q.next()) << c.Table << "." << c.Column;
        EXPECT_EQ(q.value(0).toInt(), c.Length) << c.Table << "." << c.Column;
    }
}
