// Taking over the separate ABI system's patients, measurements, profiles and remark templates, at
// each schema version it had, from sources made by the fixture script.
#include "conv_test_support.h"

#include "FbError.h"

using namespace ConvTest;

namespace
{

// Runs the ABI take-over on source databases of several schema versions and checks the destination
// rows, the recorded window output and the state of the connections. The fixture seeds the
// destination and connects the module, MakeTakeOver builds the run, and ConvertAbi reports refusal
// or cancelling through its flag. The run detaches its own connections, so results are read
// through Dest.db(), and a second run needs Reconnect first. One parameterised suite covers the
// versions that are converted and another those that are refused; the remaining tests each pick
// one kind for a single rule.
struct AbiCase {
    const char *kind;
    // Row counts expected in osz_profiles and rem_templates after the run.
    int profiles;
    int templates;
    const char *secondReading; // sys_left_top | arrhythm_left_top | osz_factor_left_top
    const char *factors;       // the four oscillation factors of the first measurement
    const char *mads;          // mean arterial pressures of the measurement of 2010-04-01
};

// The texts have the form Rows gives: fields joined by "|" and "<null>" for NULL. The difference
// between 0 and "<null>" matters: the second reading's factor is NULL for abi0 and abi10, but 0
// from abi20 on.
const AbiCase AbiCases[] = {
    {"abi0", 0, 0, "125|1|<null>", "1|1|1|1", "<null>|<null>|<null>"},
    {"abi10", 0, 0, "125|1|<null>", "1|1|1|1", "<null>|<null>|<null>"},
    {"abi20", 3, 0, "125|1|0", "1.5|0.75|0|0", "<null>|<null>|<null>"},
    {"abi21", 3, 2, "125|1|0", "1.5|0.75|0|0", "93|98|<null>"},
};

// WithParamInterface adds only GetParam; the test base comes from ConvFixture, so there is a
// single ::testing::Test among the bases.
class ConvAbi : public ConvFixture, public ::testing::WithParamInterface<AbiCase>
{
protected:
    void SetUp() override
    {
        // Has to come first: it sets DestPath, which Connect passes on as the destination. If the
        // assertion after it fails, gtest does not run the test body.
        ConvFixture::SetUp();
        ASSERT_TRUE(Connect(QLatin1String(GetParam().kind)))
            << CheckLog.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(ConvAbi, TakesPatientsMeasurementsProfilesAndTemplatesOver)
{
    const AbiCase &c = GetParam();
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    EXPECT_FALSE(failed);
    // Both connections are closed even after a successful run; the reads below use the test's own
    // attachment.
    EXPECT_FALSE(DM.ConnSrcABI->isAttached());
    EXPECT_FALSE(DM.ConnDest->isAttached());

    // "Müller Anna" matched "MÜLLER Anna" (7); Schulz got the next "-B" number, Otto kept his;
    // "Null" born on the null day was listed and skipped.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select pa_id, pa_no, name, sex, city from patients "
                                             "where pa_id = 7 or pa_id > 8 order by pa_id")),
              QStringList({QStringLiteral("7|905|Müller|F|Bonn"),
                           QStringLiteral("101|8-B|Schulz|M|<null>"),
                           QStringLiteral("102|502|Otto|M|<null>")}));
    // ASSERT, because at(0) below needs an element.
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Shown.at(0), QStringList({QStringLiteral("503\tNull\tTag\t31.12.1899")}));

    // Four measurements and the second reading of the first one; every new row without a
    // pulse-wave velocity (0), none with the column's default of 1.
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("measures")), 5);
    // Five is also the count of all measurements, so no row is left out of the condition.
    EXPECT_EQ(Value(Dest.db(), QStringLiteral("select count(*) from measures where bapwv_l = 0 "
                                              "and bapwv_r = 0 and cfpwv = 0"))
                  .toInt(),
              5);
    // The row hangs on patient 7, who was in the destination before, and not on a newly added one.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select pa_id, sys_left_top, sys_right_top, "
                                             "arrhythm_right_top, dia_right_bottom from measures "
                                             "where date_pre = '2010-03-01 10:00:00'")),
              QStringList({QStringLiteral("7|120|130|1|72")}));
    // The second reading is a row of its own, 20 minutes after the first at 10:00.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select sys_left_top, arrhythm_left_top, "
                                             "osz_factor_left_top from measures where date_pre = "
                                             "'2010-03-01 10:20:00'")),
              QStringList({QLatin1String(c.secondReading)}));
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select osz_factor_left_top, osz_factor_right_top, "
                                             "osz_factor_left_bottom, osz_factor_right_bottom from "
                                             "measures where date_pre = '2010-03-01 10:00:00'")),
              QStringList({QLatin1String(c.factors)}));
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select mad_left_top, mad_right_top, mad_left_bottom "
                                             "from measures where date_pre = '2010-04-01 "
                                             "09:30:00'")),
              QStringList({QLatin1String(c.mads)}));
    // A measurement without a date is taken over too. Patient 101 is Schulz: the seed sets the
    // generator to 100, so the first new patient gets 101.
    EXPECT_EQ(Value(Dest.db(), QStringLiteral("select count(*) from measures where pa_id = 101 and "
                                              "date_pre is null"))
                  .toInt(),
              1);
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("osz_profiles")), c.profiles);
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("rem_templates")), c.templates);
    // The log shows the patients only, with their source numbers.
    EXPECT_EQ(Ui.Lines, QStringList({QStringLiteral("OK (Patient): 500 Müller Anna"),
                                     QStringLiteral("OK (Patient): 501 Schulz Bernd"),
                                     QStringLiteral("OK (Patient): 502 Otto ")}));
}

TEST_P(ConvAbi, ASecondRunChangesNoCountAndNoId)
{
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    ASSERT_FALSE(failed);
    const QStringList first = Snapshot(Dest.db());
    // The first run has detached its databases, so a new module and a new run are connected to the
    // same source copy and destination.
    Reconnect(QLatin1String(GetParam().kind));
    Run->ConvertAbi(failed);
    EXPECT_FALSE(failed);
    // The snapshot holds ids, so rows deleted and inserted again under new ids would fail here
    // even with equal counts.
    EXPECT_EQ(Snapshot(Dest.db()), first);
}

TEST_P(ConvAbi, CancelInTheListWritesNothing)
{
    const QStringList before = Snapshot(Dest.db());
    // This is the answer ConfirmRejected returns. The question does come up, because each of these
    // sources holds the rejected patient 503.
    Ui.GoOn = false;
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    // Cancelling is reported by the same flag as a refusal, without an exception.
    EXPECT_TRUE(failed);
    // The recorder starts at -1, so 0 shows that the run did set the progress back.
    EXPECT_EQ(Ui.Progress, 0);
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

TEST_P(ConvAbi, AnErrorMidRunCommitsNothingAndLeavesNoTransactionOpen)
{
    const QStringList before = Snapshot(Dest.db());
    // ProcessMessages counts its calls and throws at the seventh.
    Ui.FailAtPause = 4 + 3; // the four patients, then two with their measurements
    bool failed = false;
    // The exception passes through ConvertAbi to the caller, so the flag says nothing here; the
    // checks below show that the run has still cleaned up behind it.
    EXPECT_THROW(MakeTakeOver().ConvertAbi(failed), std::runtime_error);
    // Two patients were already logged when the error came, so the unchanged snapshot below means
    // that begun work was dropped, not that the run stopped before it started.
    EXPECT_EQ(Ui.Lines.size(), 2);
    EXPECT_FALSE(DM.TransDest->isActive());
    EXPECT_FALSE(DM.TransSrcABI->isActive());
    EXPECT_FALSE(DM.ConnDest->isAttached());
    EXPECT_FALSE(DM.ConnSrcABI->isAttached());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

INSTANTIATE_TEST_SUITE_P(Versions, ConvAbi, ::testing::ValuesIn(AbiCases),
                         [](const ::testing::TestParamInfo<AbiCase> &info) {
                             // Names the tests after the kind, as in ".../abi21". gtest demands
                             // unique names of letters, digits and underscores, which a new kind
                             // has to keep to.
                             return std::string(info.param.kind);
                         });

struct RefusedVersion {
    const char *kind;
    const char *version; // the source's version text; null: the kind's own
    // The one complete line expected in the log, as UTF-8.
    const char *logged;
};

// gtest finds this by the argument's type, so it must stay in the namespace of RefusedVersion. A
// null version is replaced because streaming a null char pointer is undefined.
void PrintTo(const RefusedVersion &c, std::ostream *os)
{
    *os << c.kind << " " << (c.version ? c.version : "");
}

// Does not connect in SetUp, unlike ConvAbi, since each case may first have to change the version
// text in its source.
class ConvAbiRefused : public ConvFixture, public ::testing::WithParamInterface<RefusedVersion>
{
};

TEST_P(ConvAbiRefused, VersionIsLoggedAsReadAndNothingWritten)
{
    QStringList changes;
    // The statement is run by Connect on this test's copy before the module connects; the cached
    // source other tests copy from stays unchanged.
    if (GetParam().version)
        changes << QStringLiteral("update settings set content = '%1' where name = "
                                  "'SCHEMA_VERSION'")
                       .arg(QLatin1String(GetParam().version));
    // Connecting succeeds even for these versions; it is ConvertAbi that refuses them.
    ASSERT_TRUE(Connect(QLatin1String(GetParam().kind), changes))
        << CheckLog.join(QLatin1Char('\n')).toStdString();
    const QStringList before = Snapshot(Dest.db());
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Ui.Lines, QStringList({QString::fromUtf8(GetParam().logged)}));
    // The refusal comes before the list of rejected patients, so the user is not asked anything.
    EXPECT_TRUE(Ui.Shown.isEmpty());
    EXPECT_FALSE(DM.ConnDest->isAttached());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

// Version 40 gets a message of its own, apart from the unknown ones. The text " 2x " is logged
// without its blanks, and its leading digit does not make it pass as a number.
const RefusedVersion RefusedVersions[] = {
    {"abi15", nullptr, "Unbekannte Schemaversion 15. Keine Konvertierung möglich."},
    {"abi40", nullptr, "Schemaversion 40 ist keine ABI-Datenbank. Keine Konvertierung möglich."},
    {"abi10", "abc", "Unbekannte Schemaversion abc. Keine Konvertierung möglich."},
    {"abi10", " 2x ", "Unbekannte Schemaversion 2x. Keine Konvertierung möglich."},
};

INSTANTIATE_TEST_SUITE_P(Versions, ConvAbiRefused, ::testing::ValuesIn(RefusedVersions),
                         [](const ::testing::TestParamInfo<RefusedVersion> &info) {
                             // Two cases share the kind abi10, so those with a text get their
                             // zero-based index as well: "abi10_text2" and "abi10_text3", while
                             // "abi15" stays plain.
                             return std::string(info.param.kind) +
                                    (info.param.version ? "_text" + std::to_string(info.index)
                                                        : std::string());
                         });

// Each test connects by itself, with the kind and source changes it needs.
class ConvAbiDetails : public ConvFixture
{
};

TEST_F(ConvAbiDetails, TemplatesDifferingInCaseAreMergedAndANamelessOneIsKept)
{
    ASSERT_TRUE(Connect(QStringLiteral("abi21")));
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    // Two rows, as the abi21 case above expects; the template without a name is stored with NULL,
    // not with an empty text.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select te_name, te_content from rem_templates "
                                             "order by te_id")),
              QStringList(
                  {QStringLiteral("KONTROLLE|in 6 Monaten"), QStringLiteral("<null>|ohne Namen")}));
    // Sorted by prid_migrated and not by pr_id, so the check does not depend on the ids given in
    // the destination.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select p.pos, p.pl, p.pt, p.pr, p.prid_migrated "
                                             "from osz_profiles p order by p.prid_migrated")),
              QStringList({QStringLiteral("AL|10|0.5|120|1"), QStringLiteral("AR|11|0.625|118|2"),
                           QStringLiteral("BL|0|0|0|3")}));
}

// The ABI system's first numbers hold up to 15 characters, the destination's 10.
TEST_F(ConvAbiDetails, ANumberTooLongForTheDestinationIsReplacedByTheNextBNumber)
{
    // The new number has 12 characters, two more than the destination takes.
    ASSERT_TRUE(Connect(QStringLiteral("abi0"),
                        {QStringLiteral("update patients set pa_no = '123456789012' where pa_id = "
                                        "3")}));
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    EXPECT_FALSE(failed);
    // The highest seeded number of this form is "7-B", so the next is "8-B". In the unchanged
    // source it is Schulz who gets it.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select pa_no from patients where name = 'Otto'")),
              QStringList({QStringLiteral("8-B")}));
    // The log keeps the source's number although another was stored. The blank at the end stands
    // before the first name, which Otto lacks.
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral("OK (Patient): 123456789012 Otto ")));
}

// Each new patient whose number is taken gets the next "-B" number, also after a patient that
// kept a number of that form.
TEST_F(ConvAbiDetails, BNumbersFollowEachOtherAndSkipANumberAPatientKept)
{
    // Schulz gets 8-B after the seeded 7-B, and Neun keeps 9-B. Zeta's 900 is taken, and as 9-B is
    // now in use she gets 10-B; Xaver's 902 then leads to 11-B. Going from 10 to 11 needs a
    // comparison as numbers: as text, "9-B" would still rank above "10-B".
    ASSERT_TRUE(Connect(
        QStringLiteral("abi21"),
        {QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (10, '9-B', "
                        "'Neun', 'Nina')"),
         QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (11, '900', "
                        "'Zeta', 'Zora')"),
         QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (12, '901', "
                        "'Ypsilon', 'Yvo')"),
         QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (13, '902', "
                        "'Xaver', 'Xenia')")}));
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    EXPECT_FALSE(failed);
    // 501 and 900 and 902 are taken in the destination; 901 is free.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select name, pa_no from patients where pa_id > 100 "
                                             "order by pa_id")),
              QStringList({QStringLiteral("Schulz|8-B"), QStringLiteral("Otto|502"),
                           QStringLiteral("Neun|9-B"), QStringLiteral("Zeta|10-B"),
                           QStringLiteral("Ypsilon|901"), QStringLiteral("Xaver|11-B")}));
}

TEST_F(ConvAbiDetails, ASecondReadingIsCountedAndAnUpdatedRowKeepsItsPulseWaveValues)
{
    ASSERT_TRUE(Connect(QStringLiteral("abi10")));
    bool failed = false;
    MakeTakeOver().ConvertAbi(failed);
    // Read before Reconnect, which discards this run and its counter.
    EXPECT_EQ(Run->SecondReadings(), 1);
    {
        // Committed in a block of its own before the second run connects, so that run finds the
        // changed row.
        FbTransaction tr(Dest.db());
        FbQuery(tr, QStringLiteral("update measures set bapwv_l = 12.5, remarks = 'Kontrolle' "
                                   "where date_pre = '2010-04-01 09:30:00'"))
            .execute();
        tr.commit();
    }
    Reconnect(QStringLiteral("abi10"));
    // The row exists already and is updated: 12.5 has to stay, although a new row would get 0 in
    // that column.
    Run->ConvertAbi(failed);
    // The source has no remarks for it: the destination's stay.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select bapwv_l, remarks from measures where "
                                             "date_pre = '2010-04-01 09:30:00'")),
              QStringList({QStringLiteral("12.5|Kontrolle")}));
}

} // namespace
