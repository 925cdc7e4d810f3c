/*
 * Provides two line edits that filter keys as they are typed, one for whole and one for decimal
 * numbers, and a bar whose block runs to and fro to show activity. The edits keep no number of
 * their own: the text is the value, getters parse it and setters write it anew, so changing an
 * option often means reading the value and setting it again. The bar is driven from outside by
 * Animate, which moves the block at a limited rate and asks for a repaint; paintEvent then draws
 * the frame and DrawBar the rest.
 */
#include "StandardControls.h"

#include "StringUtils.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace
{

// The length limits count the minus sign and the decimal separator, and QLineEdit applies them to
// text set by code as well as to typing.
constexpr int kIntMaxLength = 8;
constexpr int kDecimalMaxLength = 12;
// A double carries 15 decimal digits reliably; digits beyond that are mostly noise from binary
// arithmetic.
constexpr int kCurrencySignificantDigits = 15;
const QColor kDefaultBarColor(0, 0, 255);
constexpr int kBarDefaultWidth = 101;
constexpr int kBarDefaultHeight = 21;

// Control characters always reach the edit (Backspace, Enter, Escape, Ctrl+C/V/X, and the
// DEL character that some keyboards send with the Delete key).
bool IsControl(QChar key)
{
    return key.unicode() < 32 || key.unicode() == 127;
}

bool IsDigit(QChar key)
{
    return key >= QLatin1Char('0') && key <= QLatin1Char('9');
}

// Where typed text goes in: the start of the selection, else the caret.
int InsertPosition(const QLineEdit &edit)
{
    return edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
}

int SelectionLength(const QLineEdit &edit)
{
    return edit.hasSelectedText() ? int(edit.selectedText().size()) : 0;
}

QChar UserDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // QLocale returns a string, but the edits compare single characters, so the first one is used,
    // or a point if there is none.
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

qint64 NowMsec()
{
    // The clock starts at the first call and is shared by all bars. It measures elapsed time and
    // not the time of day, so only differences between its values mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

// ---- IntEdit
// ----------------------------------------------------------------------------------

IntEdit::IntEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(kIntMaxLength);
}

void IntEdit::SetEmptyOnZero(bool value)
{
    m_emptyOnZero = value;
    // Text that isn't a number, such as a lone minus, also reads as 0 and is cleared with it.
    if (value && AsInt64() == 0)
        clear();
}

void IntEdit::SetNegativeAllowed(bool value)
{
    m_negativeAllowed = value;
    const qint64 current = AsInt64();
    // The sign is dropped and the amount kept: -12 becomes 12. DecimalEdit clears its text in the
    // same case.
    if (!value && current < 0)
        SetAsInt64(-current);
}

int IntEdit::AsInteger() const
{
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
    // Empty text, a lone "-" and a number outside the range of int all give 0, so a caller can't
    // tell them from a real zero.
    return ok ? value : 0;
}

qint64 IntEdit::AsInt64() const
{
    bool ok = false;
    const qint64 value = text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void IntEdit::SetAsInt64(qint64 value)
{
    // A negative value that isn't allowed empties the edit; it is not turned positive here.
    if ((value == 0 && m_emptyOnZero) || (value < 0 && !m_negativeAllowed))
        clear();
    else
        setText(QString::number(value));
}

bool IntEdit::FilterKey(QChar key) const
{
    if (IsControl(key) || IsDigit(key))
        return true;
    if (key != QLatin1Char('-') || !m_negativeAllowed)
        return false;
    const int caret = InsertPosition(*this);
    if (caret != 0)
        return false;
    // Looks at the character that will follow the new minus. With "-12" and the caret at 0 that is
    // the old minus, so the key is refused; with the old minus selected it is "1", and the key
    // replaces the sign.
    const int following = caret + SelectionLength(*this);
    return following >= text().size() || text().at(following) != QLatin1Char('-');
}

void IntEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys without text, such as the arrows, pass unfiltered. Otherwise the first character
    // decides for the whole event.
    if (typed.isEmpty() || FilterKey(typed.at(0))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Qt from offering the refused key to the parent widget.
    event->accept(); // discarded
}

// ---- DecimalEdit
// ------------------------------------------------------------------------------

DecimalEdit::DecimalEdit(QWidget *parent) : QLineEdit(parent), m_decSep(UserDecimalSeparator())
{
    // The separator is taken from the default locale once, at construction; after a later change
    // of locale it has to be set with SetDecSep.
    setMaxLength(kDecimalMaxLength);
}

void DecimalEdit::SetEmptyOnZero(bool value)
{
    m_emptyOnZero = value;
    if (value && AsFloat() == 0)
        clear();
}

void DecimalEdit::SetNegativeAllowed(bool value)
{
    m_negativeAllowed = value;
    if (!value && AsFloat() < 0)
        clear();
}

void DecimalEdit::SetTrailingZeros(bool value)
{
    m_trailingZeros = value;
    // Reading and setting the same value rewrites the text under the new rule.
    SetAsFloat(AsFloat());
}

void DecimalEdit::SetDecSep(QChar value)
{
    if (value == m_decSep)
        return;
    QString current = text();
    // The old separator must be found before m_decSep changes, since afterwards nothing tells
    // which character it was. "12,5" becomes "12.5" when the point is set.
    const qsizetype at = current.indexOf(m_decSep);
    m_decSep = value;
    if (at >= 0) {
        current[at] = value;
        setText(current);
    }
}

void DecimalEdit::SetDecimals(int value)
{
    if (value == m_decimals)
        return;
    const double current = AsFloat();
    m_decimals = value;
    // The value exists only as text, so digits dropped by a smaller number of decimals don't come
    // back when the number is raised again.
    SetAsFloat(current);
}

double DecimalEdit::AsFloat() const
{
    return TextToFloat(text(), m_decSep, 0);
}

void DecimalEdit::SetAsFloat(double value)
{
    if ((value == 0 && m_emptyOnZero) || (value < 0 && !m_negativeAllowed))
        clear();
    else if (m_trailingZeros)
        setText(FloatToTextFixed(m_decimals, m_decSep, QChar(), value));
    else
        setText(FloatToText(m_decimals, m_decSep, QChar(), value, m_emptyOnZero));
}

double DecimalEdit::AsCurrency() const
{
    if (text().isEmpty())
        return 0;
    QString number = text();
    // QLocale parses only its own decimal separator, so the edit's separator is exchanged for that
    // one first.
    number.replace(m_decSep, UserDecimalSeparator());
    QLocale locale;
    // Without this option a German locale would take the point in "1.234" for a thousands
    // separator and return 1234; now such text is refused and gives 0.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(number.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // Example: 12.34567 becomes 123456.7, is rounded to 123457 and returned as 12.3457.
    return std::round(value * 10000) / 10000; // currency keeps four decimals
}

void DecimalEdit::SetAsCurrency(double value)
{
    if (value == 0 && m_emptyOnZero) {
        clear();
        return;
    }
    // Passing through 15 digits removes binary noise before the decimals are cut:
    // 0.30000000000000004, the sum of 0.1 and 0.2, becomes 0.3.
    const double significant = QString::number(value, 'g', kCurrencySignificantDigits).toDouble();
    QString number = QString::number(significant, 'f', qMax(0, m_decimals));
    number.replace(QLatin1Char('.'), m_decSep);
    if (m_decimals > 0) {
        qsizetype at = number.indexOf(m_decSep);
        if (at < 0) {
            number += m_decSep;
            at = number.size() - 1;
        }
        while (number.size() - at - 1 < m_decimals)
            number += QLatin1Char('0');
        if (number.startsWith(m_decSep))
            number.prepend(QLatin1Char('0'));
    }
    // Zeros go only when there is a separator, otherwise "100" would shrink to "1". With two
    // decimals 12.5 goes from "12.50" to "12.5", and 12 from "12.00" through "12." to "12".
    if (!m_trailingZeros && number.contains(m_decSep)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(m_decSep))
            number.chop(1);
    }
    setText(number);
}

bool DecimalEdit::FilterKey(QChar &key) const
{
    if (IsControl(key))
        return true;
    // Either character stands for the separator, which helps with a numeric keypad that types the
    // other one. The key is a reference, so keyPressEvent sees the exchange.
    if (key == QLatin1Char('.') || key == QLatin1Char(','))
        key = m_decSep;
    if (!IsDigit(key) && key != QLatin1Char('-') && key != m_decSep)
        return false;
    if (key == QLatin1Char('-') && !m_negativeAllowed)
        return false;

    // The rules are tested on the text as it would be after the key, with the selection replaced,
    // so typing over a sign or separator works.
    QString result = text();
    result.replace(InsertPosition(*this), SelectionLength(*this), QString(key));
    // Searching from index 1 allows a minus only in front. Typing one before "-5" would give "--5"
    // and is refused.
    if (result.indexOf(QLatin1Char('-'), 1) >= 0)
        return false;
    const qsizetype separator = result.indexOf(m_decSep);
    if (separator >= 0) {
        if (result.indexOf(m_decSep, separator + 1) >= 0)
            return false;
        // With two decimals, adding 4 to "1.23" would leave 5 - 1 - 1 = 3 digits after the
        // separator, so the key is refused.
        if (result.size() - separator - 1 > m_decimals)
            return false;
    }
    return true;
}

void DecimalEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QChar key = typed.at(0);
    if (!FilterKey(key)) {
        event->accept(); // discarded
        return;
    }
    if (key == typed.at(0)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // "." or "," typed: the edit receives the decimal separator instead
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(key),
                      event->isAutoRepeat(), ushort(event->count()));
    QLineEdit::keyPressEvent(&changed);
    // Qt looks at the original event after the handler, so the line edit's answer to the
    // replacement is copied back to it.
    event->setAccepted(changed.isAccepted());
}

// ---- ActivityBar
// ------------------------------------------------------------------------------

ActivityBar::ActivityBar(QWidget *parent) : QWidget(parent), m_color(kDefaultBarColor)
{
    resize(kBarDefaultWidth, kBarDefaultHeight);
}

QSize ActivityBar::sizeHint() const
{
    // The same size as set in the constructor, so that the bar looks alike with and without a
    // layout.
    return QSize(kBarDefaultWidth, kBarDefaultHeight);
}

void ActivityBar::SetColor(const QColor &value)
{
    m_color = value;
    update();
}

void ActivityBar::SetBarWidth(int value)
{
    m_barWidth = value;
    update();
}

void ActivityBar::Restart()
{
    // A position of -1 means that there is no block; DrawBar then paints only the background,
    // until the first Step moves it to 0.
    m_position = -1;
    m_direction = 1;
    update();
}

void ActivityBar::Step()
{
    if (m_direction > 0) {
        ++m_position;
        // Turns as if reflected at the edge. With width 101 and a block of 20 the last position is
        // 77; the step to 78 becomes 76 and the direction is reversed. At the left, -1 becomes 1
        // in the same way.
        if (m_position > width() - m_barWidth - 4) {
            m_position = width() - m_barWidth - 5;
            m_direction = -1;
        }
    } else {
        --m_position;
        if (m_position < 0) {
            m_position = 1;
            m_direction = 1;
        }
    }
}

void ActivityBar::Animate()
{
    // Widgets may be touched only in their own thread, so a call from a worker is queued and runs
    // in the bar's thread when its event loop gets to it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ActivityBar::Animate, Qt::QueuedConnection);
        return;
    }
    const qint64 now = NowMsec();
    // Calls that come too early are dropped, so a busy loop may call this as often as it likes
    // without speeding up the block.
    if (now < m_nextUpdate)
        return;
    // Single steps, and not one jump by m_speed, let Step turn the block at the edge whatever the
    // speed is.
    for (int i = 0; i < m_speed; ++i)
        Step();
    // Qt paints later: the gate is set here as well as when the bar is painted.
    m_nextUpdate = now + m_updateMsec;
    update();
}

void ActivityBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const int w = width();
    const int h = height();
    // Dark lines at the top and left with light ones at the bottom and right make the frame look
    // sunken.
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    DrawBar(painter);
    // Counting anew from the end of painting keeps the full pause even when the paint came late or
    // took long.
    m_nextUpdate = NowMsec() + m_updateMsec;
}

void ActivityBar::DrawBar(QPainter &painter)
{
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const int w = width();
    const int h = height();
    if (m_position < 0) {
        painter.fillRect(1, 1, w - 2, h - 2, face);
        return;
    }
    // Pixel 0 is the frame and pixel 1 the outline, so at position 0 the block itself starts at 2.
    const int left = m_position + 2;
    const int right = left + m_barWidth; // first pixel after the block
    // raised outline one pixel around the block
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(left - 1, 1, right, 1);
    painter.drawLine(left - 1, 1, left - 1, h - 2);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(left - 1, h - 2, right, h - 2);
    painter.drawLine(right, 1, right, h - 2);
    // Only the strips beside the outline are filled with background, and these also wipe out the
    // block's previous place. At position 10 the block starts at 12, the outline is at 11 and this
    // strip covers pixels 1 to 10.
    if (m_position > 0)
        painter.fillRect(1, 1, left - 2, h - 2, face);
    // At the rightmost position the outline already touches the frame and no strip is left to
    // fill.
    if (right < w - 2)
        painter.fillRect(right + 1, 1, w - 2 - right, h - 2, face);
    painter.fillRect(left, 2, m_barWidth, h - 4, m_color);
}
