// The patients of both take-over roads (the previous version's and the ABI system's): empty
// source values, patients without a number, the list of patients left out, the postal code, and
// source texts with control characters or characters the destination cannot hold.
#include "conv_test_support.h"

#include "ImportedText.h"

#include <QSet>

#include <tuple>

using namespace ConvTest;

namespace
{

// A road's source table and the fixture patient that matches a destination patient.
struct Road {
    const char *kind;
    const char *table, *key, *number, *name, *prename, *birth, *insurance, *height, *weight, *memo;
    int matchedKey;      // the source patient that matches a destination patient...
    int matchedDest;     // ...this one
    const char *matched; // its "number name first name" in the log
    int newKey;          // a source patient that becomes a new destination patient
    int newDest;
};

const Road Roads[] = {
    {"vq3", "t_patients", "patient_id", "patnr", "name", "firstname", "birth", "assnr", "height_cm",
     "weight_kg", "memo", 1, 1, "100 Müller Hans", 4, 102},
    {"abi21", "patients", "pa_id", "pa_no", "name", "prename", "date_of_birth", "insurance_no",
     "pa_size", "weight", "remarks", 1, 7, "500 Müller Anna", 3, 102},
};

// A patient the tests add to a source: number, first name and birth date as SQL values ("null"
// for none).
struct SourcePatient {
    int key;
    const char *number, *name, *prename, *birth;
};

void PrintTo(const Road &road, std::ostream *os)
{
    *os << road.kind;
}

class RoadFixture : public ConvFixture
{
protected:
    virtual const Road &R() const = 0;
    bool Vq3() const { return QLatin1String(R().kind) == QLatin1String("vq3"); }

    QString Table() const { return QLatin1String(R().table); }

    // An update of a source patient's columns (SQL "column = value" pairs by the road's names).
    QString UpdateSource(int key, const QString &assignments) const
    {
        return QStringLiteral("update %1 set %2 where %3 = %4")
            .arg(Table(), assignments, QLatin1String(R().key))
            .arg(key);
    }

    // A new source patient with one measurement (a period with one reading on the previous
    // version's road).
    QStringList AddSourcePatient(const SourcePatient &p) const
    {
        QStringList sql{
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, sex) values (%7, %8, '%9', %10, "
                           "%11, 'M')")
                .arg(Table(), QLatin1String(R().key), QLatin1String(R().number),
                     QLatin1String(R().name), QLatin1String(R().prename), QLatin1String(R().birth))
                .arg(p.key)
                .arg(QLatin1String(p.number), QString::fromUtf8(p.name), QLatin1String(p.prename),
                     QLatin1String(p.birth))};
        if (Vq3())
            sql << QStringLiteral("insert into t_seasons values (%1, %1, '2013-01-01 08:00:00', "
                                  "'2013-01-01 09:00:00', '3', null, null)")
                       .arg(p.key)
                << QStringLiteral("insert into t_measures values (%1, %2, '2013-01-01 08:00:00', "
                                  "120, 80, 60, 93, 'N', null, 'N')")
                       .arg(p.key + 1000)
                       .arg(p.key);
        else
            sql << QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top) "
                                  "values (%1, %1, '2013-01-01 08:00:00', 120)")
                       .arg(p.key);
        return sql;
    }

    qint64 MeasurementsOf(qint64 destId)
    {
        return Value(Dest.db(),
                     Vq3() ? QStringLiteral("select count(*) from single_measures s join periods "
                                            "p on p.pe_id = s.pe_id where p.pa_id = %1")
                                 .arg(destId)
                           : QStringLiteral("select count(*) from measures where pa_id = %1")
                                 .arg(destId))
            .toLongLong();
    }

    void RunRoad(Konverter::TakeOver &run)
    {
        if (Vq3()) {
            ASSERT_TRUE(run.ConvertOstrel());
        } else {
            bool failed = false;
            run.ConvertAbi(failed);
            ASSERT_FALSE(failed);
        }
    }

    // "number\tname\tfirst name" of every source patient.
    QSet<QString> SourcePatients()
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        QSet<QString> all;
        for (const QString &row :
             Rows(source, QStringLiteral("select coalesce(trim(%1), ''), trim(%2), "
                                         "coalesce(%3, '') from %4")
                              .arg(QLatin1String(R().number), QLatin1String(R().name),
                                   QLatin1String(R().prename), Table())))
            all.insert(QString(row).replace(QLatin1Char('|'), QLatin1Char('\t')));
        return all;
    }

    void SetDest(const QString &sql) { Execute(DestPath, {sql}); }
};

class ConvPatients : public RoadFixture, public ::testing::WithParamInterface<Road>
{
protected:
    const Road &R() const override { return GetParam(); }
};

// A road and a case of a table.
template <class Case>
class RoadTable : public RoadFixture, public ::testing::WithParamInterface<std::tuple<Road, Case>>
{
protected:
    const Road &R() const override { return std::get<0>(this->GetParam()); }
    const Case &C() const { return std::get<1>(this->GetParam()); }
};

template <class Case>
std::string RoadCaseName(const ::testing::TestParamInfo<std::tuple<Road, Case>> &info)
{
    return std::string(std::get<0>(info.param).kind) + "_" + std::get<1>(info.param).name;
}

TEST_P(ConvPatients, AnEmptySourceValueKeepsTheDestinations)
{
    SetDest(QStringLiteral("update patients set insurance_no = 'KV-7', pa_size = 171, weight = "
                           "71.5, street = 'Altweg 2', plz = '89073', city = 'Altort', remarks = "
                           "'bisher' where pa_id = %1")
                .arg(R().matchedDest));
    const QString before =
        Rows(Dest.db(),
             QStringLiteral("select sex from patients where pa_id = %1").arg(R().matchedDest))
            .value(0);
    QString empty = QStringLiteral("sex = null, %1 = '', %2 = 0, %3 = 0.005, street = null, "
                                   "city = '', %4 = null")
                        .arg(QLatin1String(R().insurance), QLatin1String(R().height),
                             QLatin1String(R().weight), QLatin1String(R().memo));
    if (!Vq3())
        empty += QStringLiteral(", plz = ''");
    ASSERT_TRUE(Connect(QLatin1String(R().kind), {UpdateSource(R().matchedKey, empty)}));
    RunRoad(MakeTakeOver());
    EXPECT_EQ(
        Rows(Dest.db(), QStringLiteral("select sex, insurance_no, pa_size, weight, street, "
                                       "plz, city, remarks from patients where pa_id = %1")
                            .arg(R().matchedDest)),
        QStringList({before + QStringLiteral("|KV-7|171|71.5|Altweg 2|89073|Altort|bisher")}));
    EXPECT_TRUE(
        Ui.Lines.contains(QStringLiteral("OK (Patient): ") + QString::fromUtf8(R().matched)));
}

TEST_P(ConvPatients, APatientWithoutNumberGetsTheNextBNumberWithHisMeasurements)
{
    ASSERT_TRUE(Connect(QLatin1String(R().kind),
                        AddSourcePatient({40, "null", "Ohnenummer", "'Otto'", "'1970-07-07'"})));
    RunRoad(MakeTakeOver());
    EXPECT_TRUE(Ui.Warnings.isEmpty()) << Ui.Warnings.join(QLatin1Char('\n')).toStdString();
    // Without a number it comes first in the source's order and gets the first free "-B"
    // number after "7-B".
    const QStringList rows = Rows(
        Dest.db(), QStringLiteral("select pa_id, pa_no from patients where name = 'Ohnenummer'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).section(QLatin1Char('|'), 1), QStringLiteral("8-B"));
    EXPECT_EQ(MeasurementsOf(rows.at(0).section(QLatin1Char('|'), 0, 0).toLongLong()), 1);
    ASSERT_EQ(Ui.Shown.size(), 1);
    for (const QString &entry : Ui.Shown.at(0))
        EXPECT_FALSE(entry.contains(QStringLiteral("Ohnenummer")));

    // A second run finds him again.
    const QStringList first = Snapshot(Dest.db());
    Reconnect(QLatin1String(R().kind));
    RunRoad(*Run);
    EXPECT_EQ(Snapshot(Dest.db()), first);
}

// Each case adds source patients (or a number of the destination); the list shown before the
// run is compared with what the run leaves out. "@null" stands for the fixture's patient born on
// the null day, "@b" for the one whose number is taken.
struct ListCase {
    const char *name;
    QVector<SourcePatient> patients;
    const char *destSql; // run on the destination first; empty: nothing
    QStringList listed;  // in source order
    bool warned;
};

const ListCase ListCases[] = {
    // "Neumann" without first name meets the "Neumann" this run made before him.
    {"NamesakeMadeEarlierInTheRun",
     {{60, "'600'", "Neumann", "'Peter'", "'1960-01-01'"},
      {61, "'601'", "Neumann", "null", "null"}},
     "",
     {QStringLiteral("@null"), QStringLiteral("601\tNeumann\t\t")},
     false},
    // The other way round: the first "Neumann" lacks a first name, so the second cannot be told
    // apart from him.
    {"IncompleteNamesakeMadeEarlierInTheRun",
     {{60, "'600'", "Neumann", "null", "null"},
      {61, "'601'", "Neumann", "'Peter'", "'1960-01-01'"}},
     "",
     {QStringLiteral("@null"), QStringLiteral("601\tNeumann\tPeter\t01.01.1960")},
     false},
    // The patient whose number is taken gets no "-B" number either.
    {"NoNumberLeft",
     {},
     "insert into patients (pa_id, pa_no, name) values (9, '99999999-B', 'Voll')",
     {QStringLiteral("@b"), QStringLiteral("@null")},
     true},
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvPatientList : public RoadTable<ListCase>
{
};

TEST_P(ConvPatientList, NamesExactlyThePatientsTheRunLeavesOut)
{
    if (*C().destSql)
        SetDest(QString::fromUtf8(C().destSql));
    QStringList source;
    for (const SourcePatient &patient : C().patients)
        source << AddSourcePatient(patient);
    ASSERT_TRUE(Connect(QLatin1String(R().kind), source));
    RunRoad(MakeTakeOver());

    QStringList expected;
    for (const QString &entry : C().listed)
        expected << (entry == QLatin1String("@null")
                         ? (Vq3() ? QStringLiteral("102\tNull\tTag\t31.12.1899")
                                  : QStringLiteral("503\tNull\tTag\t31.12.1899"))
                     : entry == QLatin1String("@b")
                         ? (Vq3() ? QStringLiteral("101\tSchmidt\tEva\t05.05.1960")
                                  : QStringLiteral("501\tSchulz\tBernd\t30.11.1948"))
                         : entry);
    ASSERT_EQ(Ui.Shown.size(), 1);
    const QStringList listed = Ui.Shown.at(0);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Ui.Warnings.size(), C().warned ? 1 : 0);
    if (C().warned) {
        EXPECT_TRUE(Ui.Warnings.value(0).contains(
            QStringLiteral("Keine weitere Patientennummer verfügbar.\r\nPatient ")));
    }

    // Every source patient is either listed or taken over, never both.
    QSet<QString> left, taken;
    for (const QString &entry : listed)
        left.insert(entry.section(QLatin1Char('\t'), 0, 2));
    for (const QString &line : Ui.Lines)
        if (line.startsWith(QStringLiteral("OK (Patient): "))) {
            const QStringList words = line.mid(14).split(QLatin1Char(' '));
            taken.insert(words.value(0) + QLatin1Char('\t') + words.value(1) + QLatin1Char('\t') +
                         words.value(2));
        }
    EXPECT_FALSE(left.intersects(taken));
    EXPECT_EQ(left + taken, SourcePatients());
}

INSTANTIATE_TEST_SUITE_P(Roads, ConvPatientList,
                         ::testing::Combine(::testing::ValuesIn(Roads),
                                            ::testing::ValuesIn(ListCases)),
                         RoadCaseName<ListCase>);

struct PlzCase {
    const char *name;
    const char *destPlz, *destCity, *sourcePlz, *sourceCity, *expected;
};

const PlzCase PlzCases[] = {
    {"NewCodeAndCity", "10115", "Berlin", "'53111'", "'Bonn'", "53111|Bonn"},
    {"NeitherInTheSource", "53111", "Bonn", "null", "null", "53111|Bonn"},
    // The old place's code does not stay with the new place.
    {"NewCityWithoutCode", "10115", "Berlin", "null", "'Bonn'", "<null>|Bonn"},
    {"SameCityWithoutCode", "53111", "Bonn", "''", "'Bonn'", "53111|Bonn"},
    {"CodeWithoutCity", "53111", "Bonn", "'53113'", "null", "53113|Bonn"},
};

void PrintTo(const PlzCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvPostalCode : public RoadTable<PlzCase>
{
};

TEST_P(ConvPostalCode, GoesWithTheCity)
{
    SetDest(QStringLiteral("update patients set plz = '%1', city = '%2' where pa_id = %3")
                .arg(QLatin1String(C().destPlz), QLatin1String(C().destCity))
                .arg(R().matchedDest));
    QStringList source;
    if (Vq3())
        source << QStringLiteral("alter table t_patients add plz varchar(20)");
    source << UpdateSource(R().matchedKey,
                           QStringLiteral("plz = %1, city = %2")
                               .arg(QLatin1String(C().sourcePlz), QLatin1String(C().sourceCity)))
           << UpdateSource(R().newKey, QStringLiteral("plz = '12345', city = 'Neustadt'"));
    ASSERT_TRUE(Connect(QLatin1String(R().kind), source));
    RunRoad(MakeTakeOver());
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select plz, city from patients where pa_id = %1")
                                  .arg(R().matchedDest)),
              QStringList({QLatin1String(C().expected)}));
    // A new patient arrives with his.
    EXPECT_EQ(
        Rows(Dest.db(),
             QStringLiteral("select plz, city from patients where pa_id = %1").arg(R().newDest)),
        QStringList({QStringLiteral("12345|Neustadt")}));
}

INSTANTIATE_TEST_SUITE_P(Roads, ConvPostalCode,
                         ::testing::Combine(::testing::ValuesIn(Roads),
                                            ::testing::ValuesIn(PlzCases)),
                         RoadCaseName<PlzCase>);

TEST_P(ConvPatients, ControlCharactersAreDroppedExceptLineBreaksOfTheRemarksAndLogged)
{
    ASSERT_TRUE(Connect(
        QLatin1String(R().kind),
        {UpdateSource(R().matchedKey,
                      QStringLiteral("name = 'Mül' || ascii_char(27) || 'ler', street = 'Haupt' "
                                     "|| ascii_char(9) || 'str. 1', %1 = 'erste' || ascii_char(13) "
                                     "|| ascii_char(10) || 'Zeile' || ascii_char(0)")
                          .arg(QLatin1String(R().memo)))}));
    RunRoad(MakeTakeOver());
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select name, street, remarks from patients where "
                                             "pa_id = %1")
                                  .arg(R().matchedDest)),
              QStringList({QStringLiteral("Müller|Hauptstr. 1|erste\r\nZeile")}));
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral("Steuerzeichen entfernt (Patient ") +
                                  QString::fromUtf8(R().matched) +
                                  QStringLiteral("): Name, Straße, Bemerkung")))
        << Ui.Lines.join(QLatin1Char('\n')).toStdString();
}

// A source column of raw bytes (OCTETS) hands the program its text as UTF-8, so that the source
// can hold any character.
struct RefusedCase {
    const char *name;
    const char *city; // UTF-8
    const char *refused;
};

const RefusedCase RefusedCases[] = {
    {"Polish", "Łódź", "Łź"},
    {"Chinese", "王城", "王城"},
    {"OutsideTheBasicPlane", "Bad \xF0\x9F\x98\x80 Ems", "\xF0\x9F\x98\x80"},
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvRefusedText : public RoadTable<RefusedCase>
{
};

TEST_P(ConvRefusedText, LeavesThePatientOutAndNamesTheField)
{
    const QString patientRow =
        QStringLiteral("select * from patients where pa_id = %1").arg(R().matchedDest);
    const QStringList before = Rows(Dest.db(), patientRow);
    ASSERT_TRUE(Connect(
        QLatin1String(R().kind),
        {QStringLiteral("alter table %1 drop city").arg(Table()),
         QStringLiteral("alter table %1 add city varchar(60) character set octets").arg(Table()),
         UpdateSource(R().matchedKey,
                      QStringLiteral("city = x'%1'")
                          .arg(QString::fromLatin1(QByteArray(C().city).toHex())))}));
    RunRoad(MakeTakeOver());
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral("Nicht übernommen (Patient ") +
                                  QString::fromUtf8(R().matched) +
                                  QStringLiteral("): Feld \"Ort\": Folgende Zeichen können nicht "
                                                 "gespeichert werden: ") +
                                  QString::fromUtf8(C().refused)))
        << Ui.Lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_TRUE(Ui.Shown.at(0).contains(
        QString::fromUtf8(R().matched).replace(QLatin1Char(' '), QLatin1Char('\t')) +
        (Vq3() ? QStringLiteral("\t01.01.1950") : QStringLiteral("\t03.02.1950"))));
    // Nothing of him is stored: his destination row is as it was, without measurements.
    EXPECT_EQ(MeasurementsOf(R().matchedDest), 0);
    EXPECT_EQ(Rows(Dest.db(), patientRow), before);
    // The others are taken over.
    EXPECT_GE(MeasurementsOf(R().newDest), 1);
}

INSTANTIATE_TEST_SUITE_P(Roads, ConvRefusedText,
                         ::testing::Combine(::testing::ValuesIn(Roads),
                                            ::testing::ValuesIn(RefusedCases)),
                         RoadCaseName<RefusedCase>);

INSTANTIATE_TEST_SUITE_P(Roads, ConvPatients, ::testing::ValuesIn(Roads),
                         [](const ::testing::TestParamInfo<Road> &info) {
                             return std::string(info.param.kind);
                         });

} // namespace

namespace
{

// The text rules by themselves, on the characters worth a name.
TEST(ConvImportedText, ControlCharactersGoLineBreaksStayWhereAFieldHoldsSeveralLines)
{
    struct Case {
        QString text;
        bool multiLine;
        QString expected;
    } cases[] = {
        {QStringLiteral("Hauptstr. 1"), false, QStringLiteral("Hauptstr. 1")},
        {QStringLiteral("Haupt\tstr."), false, QStringLiteral("Hauptstr.")},
        {QStringLiteral("a\r\nb"), false, QStringLiteral("ab")},
        {QStringLiteral("a\r\nb\n"), true, QStringLiteral("a\r\nb\n")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b\x7f"), true, QStringLiteral("ab")},
        // C1 codes (the bytes 0x80 to 0x9F read as Latin-1) are control characters too.
        {QStringLiteral("x") + QChar(0x85) + QChar(0x90) + QStringLiteral("y"), true,
         QStringLiteral("xy")},
        {QStringLiteral("Straße „5 €“"), false, QStringLiteral("Straße „5 €“")},
    };
    for (const Case &c : cases) {
        bool removed = false;
        EXPECT_EQ(Konverter::WithoutControlCharacters(c.text, c.multiLine, removed), c.expected);
        EXPECT_EQ(removed, c.text != c.expected);
    }
}

TEST(ConvImportedText, NamesTheCharactersTheDatabaseLayerCannotStoreOnce)
{
    EXPECT_EQ(Konverter::UnstorableCharacters(QStringLiteral("Müller, Weiß")), QString());
    EXPECT_EQ(Konverter::UnstorableCharacters(QStringLiteral("Łódź")), QStringLiteral("Łź"));
    EXPECT_EQ(Konverter::UnstorableCharacters(QStringLiteral("王王城")), QStringLiteral("王城"));
    EXPECT_EQ(Konverter::UnstorableCharacters(QStringLiteral("a \U0001F600 b")),
              QStringLiteral("\U0001F600"));
    EXPECT_EQ(Konverter::UnstorableCharacters(QString()), QString());
}

} // namespace
