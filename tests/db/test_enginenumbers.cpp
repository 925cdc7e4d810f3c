// Numbers the embedded database engine turns into text: the engine formats them with the C
// library, so on a German desktop the program's C numeric locale decides whether "1.5" or "1,5"
// comes back. The application objects set it to C (UseCNumericLocale).
#include "CNumericLocale.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cstdio>
#include <string>

TEST(EngineNumbers, ThePointStaysUnderAGermanLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A German desktop, as QApplication takes it from the environment, then the program's start.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "locale missing: scripts/setup.sh generates it";
    const QLocale qtLocale = QLocale::system();
    UseCNumericLocale();
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_EQ(std::string(text), "0.5");
    EXPECT_EQ(QLocale::system(), qtLocale); // Qt's locale is the environment's still

    TempDatabase temp;
    FbTransaction tr(temp.db());
    FbQuery q(tr, "select cast(cast(1.5 as double precision) as varchar(40)), "
                  "cast(:d as varchar(40)), cast('2.25' as double precision) from rdb$database");
    q.setParam("d", 3.75);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("1.5")))
        << qPrintable(q.value(0).toString());
    EXPECT_TRUE(q.value(1).toString().startsWith(QStringLiteral("3.75")))
        << qPrintable(q.value(1).toString());
    EXPECT_EQ(q.value(2).toDouble(), 2.25);
    std::setlocale(LC_ALL, before.c_str());
}
