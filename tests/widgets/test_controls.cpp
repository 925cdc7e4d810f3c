// The numeric edits (key filters, reading and writing values) and the activity bar.
#include "ActivityWindow.h"
#include "StandardControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <vector>

namespace
{

// One key typed into an edit that holds `Text` with the selection [SelStart, SelStart + SelLength)
// or, with SelLength 0, the caret at SelStart.
struct KeyCase {
    // Goes into the edit through setText, so the row's starting text does not pass the key filter.
    QString Text;
    int SelStart;
    int SelLength;
    // May be a control character such as QChar(8), which is why Describe prints its code and not
    // the character.
    QChar Key;
    bool Accepted;
};

// The text has to go in first: setText drops a selection and moves the caret to the end. For
// {"-12", 0, 1, ...} this leaves the minus sign selected, so the key under test would replace it.
template <typename TEdit> void PlaceCaret(TEdit &edit, const KeyCase &c)
{
    edit.setText(c.Text);
    if (c.SelLength > 0)
        edit.setSelection(c.SelStart, c.SelLength);
    else
        edit.setCursorPosition(c.SelStart);
}

// Names the failing row in a test message. The key is shown as its UTF-16 code, so {"12", 1, 0,
// '0'} reads: text "12" at 1+0 key 48.
std::string Describe(const KeyCase &c)
{
    return "text \"" + c.Text.toStdString() + "\" at " + std::to_string(c.SelStart) + "+" +
           std::to_string(c.SelLength) + " key " + std::to_string(c.Key.unicode());
}

// Sends real key events, so each character meets the edit's key handling, which setText would
// bypass. Keys must be Latin-1, since toLatin1 turns other characters into 0.
void TypeText(QWidget *edit, const QString &keys)
{
    for (QChar ch : keys)
        QTest::keyClick(edit, ch.toLatin1());
}

} // namespace

// ---- IntEdit
// ---------------------------------------------------------------------------------

TEST(ZekIntEdit, KeyFilterTable)
{
    const QChar minus('-');
    // Each row gives the setting, the state before the key and the expected verdict. A minus sign
    // counts as the first character only with the caret or selection at 0, and only if no other
    // minus sign would remain beside it.
    const struct {
        bool NegativeAllowed;
        KeyCase Key;
    } cases[] = {
        {false, {"", 0, 0, '5', true}},          {false, {"12", 1, 0, '0', true}},
        {false, {"", 0, 0, 'a', false}},         {false, {"", 0, 0, ' ', false}},
        {false, {"1", 1, 0, '.', false}},        {false, {"1", 1, 0, ',', false}},
        {false, {"12", 2, 0, QChar(8), true}},   // Backspace
        {false, {"12", 0, 0, QChar(127), true}}, // Delete
        {false, {"12", 0, 0, QChar(3), true}},   // Ctrl+C
        {false, {"", 0, 0, minus, false}},       // negatives not allowed
        {true, {"", 0, 0, minus, true}},         {true, {"12", 0, 0, minus, true}},
        {true, {"-12", 0, 0, minus, false}}, // one minus sign already there
        {true, {"-12", 0, 1, minus, true}},  // replaces the selected minus sign
        {true, {"-12", 0, 3, minus, true}},  // replaces everything
        {true, {"12", 1, 0, minus, false}},  // only at the start
        {true, {"12", 2, 0, minus, false}},      {true, {"12", 1, 1, minus, false}},
    };
    for (const auto &c : cases) {
        // A new edit for each row, so no text, selection or setting carries over from the row
        // before.
        IntEdit edit;
        edit.SetNegativeAllowed(c.NegativeAllowed);
        PlaceCaret(edit, c.Key);
        // Only the verdict is checked here. That a refused key really stays out of the text is
        // checked with key events in TypedKeys.
        EXPECT_EQ(edit.FilterKey(c.Key.Key), c.Key.Accepted)
            << Describe(c.Key) << " negative allowed " << c.NegativeAllowed;
    }
}

// Runs one edit through a sequence in which each step starts from the text the last one left:
// letters are dropped, a minus sign is refused and then accepted, and Backspace passes the filter.
TEST(ZekIntEdit, TypedKeys)
{
    IntEdit edit;
    edit.show();
    TypeText(&edit, "12a3");
    EXPECT_EQ(edit.text(), "123");
    edit.setCursorPosition(0);
    TypeText(&edit, "-");
    EXPECT_EQ(edit.text(), "123");
    edit.SetNegativeAllowed(true);
    // The minus sign is valid only at position 0, so the caret goes back there. The first "-" is
    // taken and the second refused, because the text already has one.
    edit.setCursorPosition(0);
    TypeText(&edit, "--");
    EXPECT_EQ(edit.text(), "-123");
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "-12");
    EXPECT_EQ(edit.AsInteger(), -12);
}

// Ten digits are typed and the last two are dropped. The limit is only the starting value;
// ReadAndWriteValues raises it with setMaxLength.
TEST(ZekIntEdit, MaxLengthStartsAtEight)
{
    IntEdit edit;
    edit.show();
    TypeText(&edit, "1234567890");
    EXPECT_EQ(edit.text(), "12345678");
}

// The steps share one edit and depend on their order: the defaults are checked first, and later
// checks rely on the settings and text left by earlier ones.
TEST(ZekIntEdit, ReadAndWriteValues)
{
    IntEdit edit;
    EXPECT_TRUE(edit.EmptyOnZero());
    EXPECT_FALSE(edit.NegativeAllowed());
    edit.SetAsInteger(0);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.AsInteger(), 0);
    edit.SetAsInteger(42);
    EXPECT_EQ(edit.text(), "42");
    edit.SetAsInteger(-7); // negative without NegativeAllowed
    EXPECT_EQ(edit.text(), "");
    // setText skips the key filter, so text that could not be typed can still be read. Spaces
    // around the number are ignored, but "1x" counts as 0 as a whole, not as 1.
    edit.setText(" 17 ");
    EXPECT_EQ(edit.AsInteger(), 17);
    edit.setText("1x");
    EXPECT_EQ(edit.AsInteger(), 0);
    // 12345678901234 has 14 digits. With the starting limit of eight, QLineEdit would cut the text
    // and the value would not read back.
    edit.setMaxLength(20);
    edit.SetAsInt64(12345678901234LL);
    EXPECT_EQ(edit.AsInt64(), 12345678901234LL);
    EXPECT_EQ(edit.AsInteger(), 0); // does not fit 32 bits

    edit.SetEmptyOnZero(false);
    edit.SetAsInteger(0);
    EXPECT_EQ(edit.text(), "0");
    edit.SetEmptyOnZero(true); // empties a zero at once
    EXPECT_EQ(edit.text(), "");

    edit.SetNegativeAllowed(true);
    edit.SetAsInteger(-5);
    EXPECT_EQ(edit.text(), "-5");
    edit.SetNegativeAllowed(false); // a negative value becomes its absolute value
    EXPECT_EQ(edit.text(), "5");
}

TEST(ZekIntEdit, PropertiesByName)
{
    IntEdit edit;
    // setProperty returns true only for a property the class declares, so this checks the
    // declarations too. NegativeAllowed has to be set before the -3, which would otherwise leave
    // the field empty.
    EXPECT_TRUE(edit.setProperty("NegativeAllowed", true));
    EXPECT_TRUE(edit.setProperty("AsInteger", -3));
    EXPECT_EQ(edit.text(), "-3");
    EXPECT_EQ(edit.property("AsInt64").toLongLong(), -3);
}

// ---- DecimalEdit
// -----------------------------------------------------------------------------

TEST(ZekDecimalEdit, KeyFilterTable)
{
    const QChar minus('-');
    const struct {
        // Limits the digits after the separator. It also decides where a separator may be typed:
        // at the front of "12" it would make ",12", refused with 1 decimal and accepted with 2.
        int Decimals;
        bool NegativeAllowed;
        KeyCase Key;
        // Checked for refused keys too: "." typed into "1,5" is refused, yet it still comes back
        // as ",".
        QChar KeyAfter; // the key as the edit takes it
    } cases[] = {
        {1, false, {"", 0, 0, '7', true}, '7'},
        {1, false, {"1", 1, 0, ',', true}, ','},
        {1, false, {"1", 1, 0, '.', true}, ','},    // "." becomes the separator
        {1, false, {"1,5", 3, 0, '5', false}, '5'}, // a second decimal
        {2, false, {"1,5", 3, 0, '5', true}, '5'},
        {1, false, {"1,5", 3, 0, ',', false}, ','}, // a second separator
        {1, false, {"1,5", 1, 0, '.', false}, ','},
        {1, false, {"1,5", 1, 1, '.', true}, ','}, // replaces the selected separator
        {1, false, {"12", 0, 0, ',', false}, ','}, // two decimals would follow
        {2, false, {"12", 0, 0, ',', true}, ','},
        {2, false, {"1,55", 1, 0, '9', true}, '9'}, // digits before the separator
        {1, false, {"1,5", 0, 3, '8', true}, '8'},  // replaces everything
        {1, false, {"", 0, 0, 'a', false}, 'a'},
        {1, false, {"", 0, 0, ' ', false}, ' '},
        {1, false, {"1,5", 3, 0, QChar(8), true}, QChar(8)},
        {1, false, {"1,5", 0, 0, QChar(127), true}, QChar(127)},
        {1, false, {"", 0, 0, minus, false}, minus}, // negatives not allowed
        {1, true, {"", 0, 0, minus, true}, minus},
        {1, true, {"5", 0, 0, minus, true}, minus},
        {1, true, {"5", 1, 0, minus, false}, minus}, // only as the first character
        {1, true, {"-5", 0, 0, minus, false}, minus},
    };
    for (const auto &c : cases) {
        DecimalEdit edit;
        // Set explicitly, so that the expected texts do not depend on the separator the edit
        // starts with.
        edit.SetDecSep(',');
        edit.SetDecimals(c.Decimals);
        edit.SetNegativeAllowed(c.NegativeAllowed);
        PlaceCaret(edit, c.Key);
        // FilterKey can change the key it is given, so it gets a copy and the row keeps the key as
        // typed.
        QChar key = c.Key.Key;
        EXPECT_EQ(edit.FilterKey(key), c.Key.Accepted)
            << Describe(c.Key) << " decimals " << c.Decimals;
        EXPECT_EQ(key, c.KeyAfter) << Describe(c.Key);
    }
}

TEST(ZekDecimalEdit, TypedKeysWithCommaAndOneDecimal)
{
    DecimalEdit edit;
    edit.SetDecSep(',');
    edit.SetDecimals(1);
    edit.show();
    // The "." arrives as ",", the first 5 fills the one decimal and the second 5 is dropped.
    TypeText(&edit, "1.55");
    EXPECT_EQ(edit.text(), "1,5");
    TypeText(&edit, ",");
    EXPECT_EQ(edit.text(), "1,5");
    // Backspace takes the 5 away and leaves "1,", which makes room for one decimal again: the 7
    // fits and the x is refused.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    TypeText(&edit, "7x");
    EXPECT_EQ(edit.text(), "1,7");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 1.7);
}

// Follows one edit through its settings. Changing the trailing zeros, the decimals or EmptyOnZero
// rewrites the text already shown, so each expectation depends on the step before it.
TEST(ZekDecimalEdit, AsFloatWithAndWithoutTrailingZeros)
{
    DecimalEdit edit;
    edit.SetDecSep(',');
    EXPECT_EQ(edit.Decimals(), 2);
    EXPECT_EQ(edit.maxLength(), 12);
    edit.SetAsFloat(1.5);
    EXPECT_EQ(edit.text(), "1,50");
    edit.SetTrailingZeros(false); // writes the value again
    EXPECT_EQ(edit.text(), "1,5");
    edit.SetAsFloat(2.0);
    EXPECT_EQ(edit.text(), "2");
    edit.SetTrailingZeros(true);
    EXPECT_EQ(edit.text(), "2,00");
    edit.SetDecimals(1);
    EXPECT_EQ(edit.text(), "2,0");
    edit.SetAsFloat(0);
    EXPECT_EQ(edit.text(), "");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 0);
    edit.SetAsFloat(-1.5); // negative without NegativeAllowed
    EXPECT_EQ(edit.text(), "");
    // The single decimal set above still applies and trailing zeros are on, so a zero is written
    // as "0,0" and not as "0,00".
    edit.SetEmptyOnZero(false);
    edit.SetAsFloat(0);
    EXPECT_EQ(edit.text(), "0,0");
    edit.SetEmptyOnZero(true);
    EXPECT_EQ(edit.text(), "");
}

TEST(ZekDecimalEdit, ReadingText)
{
    DecimalEdit edit;
    edit.SetDecSep(',');
    edit.setText("1,25");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 1.25);
    // The whole text must be a number: one stray character gives 0, not the 1.2 in front of it.
    edit.setText("1,2x");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 0);
    edit.setText("");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 0);
}

TEST(ZekDecimalEdit, ChangingSeparatorAndNegatives)
{
    DecimalEdit edit;
    edit.SetDecSep(',');
    edit.SetNegativeAllowed(true);
    edit.SetAsFloat(-12.5);
    EXPECT_EQ(edit.text(), "-12,50");
    // The text is written again with the new separator while the value stays -12.5. Without that,
    // the old comma would no longer read as a decimal separator.
    edit.SetDecSep('.');
    EXPECT_EQ(edit.text(), "-12.50");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), -12.5);
    // Differs from IntEdit, which keeps the absolute value when negatives are switched off.
    edit.SetNegativeAllowed(false); // a negative value empties the field
    EXPECT_EQ(edit.text(), "");
}

TEST(ZekDecimalEdit, AsCurrency)
{
    DecimalEdit edit;
    edit.SetDecSep(',');
    edit.SetAsCurrency(1.5);
    EXPECT_EQ(edit.text(), "1,50");
    edit.SetAsCurrency(0.25);
    EXPECT_EQ(edit.text(), "0,25");
    edit.SetAsCurrency(0);
    EXPECT_EQ(edit.text(), "");
    edit.SetTrailingZeros(false);
    edit.SetAsCurrency(2.0);
    EXPECT_EQ(edit.text(), "2");
    edit.SetAsCurrency(3.10);
    EXPECT_EQ(edit.text(), "3,1");

    // Text set from code is not held to the edit's two decimals, so all four digits reach
    // AsCurrency.
    edit.setText("1,2345");
    EXPECT_DOUBLE_EQ(edit.AsCurrency(), 1.2345);
    edit.setText("1,23456"); // currency keeps four decimals
    EXPECT_DOUBLE_EQ(edit.AsCurrency(), 1.2346);
    edit.setText("");
    EXPECT_DOUBLE_EQ(edit.AsCurrency(), 0);
    edit.setText("abc");
    EXPECT_DOUBLE_EQ(edit.AsCurrency(), 0);
}

// ---- ActivityBar
// -----------------------------------------------------------------------------

TEST(ZekActivityBar, TurnsBackAt84AndAt0)
{
    ActivityBar bar;
    // The turning point follows from these two sizes. The block is drawn from two pixels right of
    // its position, so at 85 it covers x 87 to 98 and leaves two of the 101 pixels free, as on the
    // left.
    ASSERT_EQ(bar.width(), 101);
    EXPECT_EQ(bar.BarWidth(), 12);
    // One step per update makes every position visible; larger steps would jump over some. The
    // zero update time below lets each call in the tight loop move the bar.
    bar.SetSpeed(1);
    bar.SetUpdateMsec(0);
    bar.Restart();
    std::vector<int> positions;
    // 200 calls are enough for a full round: 86 calls lead from -1 to 85, 85 more lead back to 0,
    // and two more show the new direction.
    for (int i = 0; i < 200; ++i) {
        bar.Animate();
        positions.push_back(bar.Position());
    }
    EXPECT_EQ(positions.front(), 0);
    const auto top = std::find(positions.begin(), positions.end(), 85);
    ASSERT_NE(top, positions.end());
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 85);
    EXPECT_EQ(*(top + 1), 84); // turned back
    // Searched from the top onwards, because the first recorded position is also 0.
    const auto bottom = std::find(top, positions.end(), 0);
    ASSERT_NE(bottom, positions.end());
    EXPECT_EQ(*(bottom + 1), 1); // turned forward
    EXPECT_EQ(*(bottom + 2), 2);
}

TEST(ZekActivityBar, SpeedStepsPerUpdateAndUpdateGate)
{
    ActivityBar bar;
    // A gate far longer than the test runs, so a second step can never pass because the machine is
    // slow. The first step after Restart passes in spite of it.
    bar.SetUpdateMsec(1000000);
    bar.Restart();
    EXPECT_EQ(bar.Position(), -1);
    EXPECT_EQ(bar.Direction(), 1);
    bar.Animate();
    EXPECT_EQ(bar.Position(), 5); // six steps from -1
    bar.Animate();                // too early
    EXPECT_EQ(bar.Position(), 5);

    ActivityBar painted;
    painted.SetUpdateMsec(1000000);
    QImage image(painted.size(), QImage::Format_RGB32);
    // render paints at once, without a shown window. The bar has not been animated yet, so its
    // position of -1 afterwards shows that the paint alone closed the gate.
    painted.render(&image); // a paint also holds the next step back
    painted.Animate();
    EXPECT_EQ(painted.Position(), -1);
}

TEST(ZekActivityBar, AnimateFromAnotherThreadRunsOnTheGuiThread)
{
    ActivityBar bar;
    bar.SetUpdateMsec(0);
    bar.Restart();
    // A call from another thread must not touch the widget there. It is handed to the GUI thread
    // and waits in its event queue until processEvents runs below.
    QThread *worker = QThread::create([&bar] { bar.Animate(); });
    worker->start();
    // The thread must have ended before it is deleted, as destroying a running QThread aborts the
    // program.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_EQ(bar.Position(), -1); // nothing changed on the worker thread
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.Position(), 5);
}

TEST(ZekActivityBar, PaintsTrackAndBlock)
{
    ActivityBar bar;
    bar.SetColor(QColor(0, 0, 255));
    // Taken from the bar's own palette, so the expected colour fits whatever style the test runs
    // under.
    const QColor face = bar.palette().color(QPalette::Button);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.SetUpdateMsec(0); // painting sets the gate for the next step

    bar.Restart();
    bar.render(&image);
    EXPECT_EQ(image.pixelColor(50, 10), face); // no block: the whole track in the face colour

    bar.Animate();
    bar.Animate(); // position 11: block from x 13 to 24
    // The pixel checks below hold for this position only. The block starts at 11 + 2 = 13 and is
    // 12 wide, so its last column is 24.
    ASSERT_EQ(bar.Position(), 11);
    bar.render(&image);
    EXPECT_EQ(image.pixelColor(13, 10), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(24, 10), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(13, 2), QColor(0, 0, 255));
    EXPECT_NE(image.pixelColor(13, 1), QColor(0, 0, 255)); // the outline above the block
    EXPECT_EQ(image.pixelColor(5, 10), face);              // track left of the block
    EXPECT_EQ(image.pixelColor(60, 10), face);             // track right of the block
    EXPECT_NE(image.pixelColor(0, 10), face);              // the sunken frame

    // No step is taken in between, so the same pixel must show the new colour.
    bar.SetColor(QColor(255, 0, 0));
    bar.render(&image);
    EXPECT_EQ(image.pixelColor(13, 10), QColor(255, 0, 0));
}

TEST(FrmActivity, LayoutAndBarSettings)
{
    QWidget owner;
    // Placed away from the screen's corner and larger than the activity window, so that centring
    // on the owner can be told apart from a default position.
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    ActivityWindow form(&owner);
    form.show();
    EXPECT_EQ(form.size(), QSize(440, 80));
    EXPECT_EQ(form.Label1->text(), "Initialisierung AV8617...");
    // The bar leaves 20 pixels on each side of the 440 wide window.
    EXPECT_EQ(form.Bar->geometry(), QRect(20, 40, 400, 21));
    EXPECT_EQ(form.Bar->Color(), QColor(0, 0, 255));
    EXPECT_EQ(form.Bar->UpdateMsec(), 50);
    EXPECT_EQ(form.Bar->Speed(), 6);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // Allows two pixels, because the centre of a rectangle is rounded to whole pixels.
    EXPECT_LE((form.geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}
