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

constexpr int kIntMaxLength = 8;
constexpr int kDecimalMaxLength = 12;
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
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

qint64 NowMsec()
{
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
    FEmptyOnZero = value;
    if (value && AsInt64() == 0)
        clear();
}

void IntEdit::SetNegativeAllowed(bool value)
{
    FNegativeAllowed = value;
    const qint64 current = AsInt64();
    if (!value && current < 0)
        SetAsInt64(-current);
}

int IntEdit::AsInteger() const
{
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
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
    if ((value == 0 && FEmptyOnZero) || (value < 0 && !FNegativeAllowed))
        clear();
    else
        setText(QString::number(value));
}

bool IntEdit::FilterKey(QChar key) const
{
    if (IsControl(key) || IsDigit(key))
        return true;
    if (key != QLatin1Char('-') || !FNegativeAllowed)
        return false;
    const int caret = InsertPosition(*this);
    if (caret != 0)
        return false;
    const int following = caret + SelectionLength(*this);
    return following >= text().size() || text().at(following) != QLatin1Char('-');
}

void IntEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (typed.isEmpty() || FilterKey(typed.at(0))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept(); // discarded
}

// ---- DecimalEdit
// ------------------------------------------------------------------------------

DecimalEdit::DecimalEdit(QWidget *parent) : QLineEdit(parent), FDecSep(UserDecimalSeparator())
{
    setMaxLength(kDecimalMaxLength);
}

void DecimalEdit::SetEmptyOnZero(bool value)
{
    FEmptyOnZero = value;
    if (value && AsFloat() == 0)
        clear();
}

void DecimalEdit::SetNegativeAllowed(bool value)
{
    FNegativeAllowed = value;
    if (!value && AsFloat() < 0)
        clear();
}

void DecimalEdit::SetTrailingZeros(bool value)
{
    FTrailingZeros = value;
    SetAsFloat(AsFloat());
}

void DecimalEdit::SetDecSep(QChar value)
{
    if (value == FDecSep)
        return;
    QString current = text();
    const qsizetype at = current.indexOf(FDecSep);
    FDecSep = value;
    if (at >= 0) {
        current[at] = value;
        setText(current);
    }
}

void DecimalEdit::SetDecimals(int value)
{
    if (value == FDecimals)
        return;
    const double current = AsFloat();
    FDecimals = value;
    SetAsFloat(current);
}

double DecimalEdit::AsFloat() const
{
    return TextToFloat(text(), FDecSep, 0);
}

void DecimalEdit::SetAsFloat(double value)
{
    if ((value == 0 && FEmptyOnZero) || (value < 0 && !FNegativeAllowed))
        clear();
    else if (FTrailingZeros)
        setText(FloatToTextFixed(FDecimals, FDecSep, QChar(), value));
    else
        setText(FloatToText(FDecimals, FDecSep, QChar(), value, FEmptyOnZero));
}

double DecimalEdit::AsCurrency() const
{
    if (text().isEmpty())
        return 0;
    QString number = text();
    number.replace(FDecSep, UserDecimalSeparator());
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(number.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return std::round(value * 10000) / 10000; // currency keeps four decimals
}

void DecimalEdit::SetAsCurrency(double value)
{
    if (value == 0 && FEmptyOnZero) {
        clear();
        return;
    }
    const double significant = QString::number(value, 'g', kCurrencySignificantDigits).toDouble();
    QString number = QString::number(significant, 'f', qMax(0, FDecimals));
    number.replace(QLatin1Char('.'), FDecSep);
    if (FDecimals > 0) {
        qsizetype at = number.indexOf(FDecSep);
        if (at < 0) {
            number += FDecSep;
            at = number.size() - 1;
        }
        while (number.size() - at - 1 < FDecimals)
            number += QLatin1Char('0');
        if (number.startsWith(FDecSep))
            number.prepend(QLatin1Char('0'));
    }
    if (!FTrailingZeros && number.contains(FDecSep)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(FDecSep))
            number.chop(1);
    }
    setText(number);
}

bool DecimalEdit::FilterKey(QChar &key) const
{
    if (IsControl(key))
        return true;
    if (key == QLatin1Char('.') || key == QLatin1Char(','))
        key = FDecSep;
    if (!IsDigit(key) && key != QLatin1Char('-') && key != FDecSep)
        return false;
    if (key == QLatin1Char('-') && !FNegativeAllowed)
        return false;

    QString result = text();
    result.replace(InsertPosition(*this), SelectionLength(*this), QString(key));
    if (result.indexOf(QLatin1Char('-'), 1) >= 0)
        return false;
    const qsizetype separator = result.indexOf(FDecSep);
    if (separator >= 0) {
        if (result.indexOf(FDecSep, separator + 1) >= 0)
            return false;
        if (result.size() - separator - 1 > FDecimals)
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
    event->setAccepted(changed.isAccepted());
}

// ---- ActivityBar
// ------------------------------------------------------------------------------

ActivityBar::ActivityBar(QWidget *parent) : QWidget(parent), FColor(kDefaultBarColor)
{
    resize(kBarDefaultWidth, kBarDefaultHeight);
}

QSize ActivityBar::sizeHint() const
{
    return QSize(kBarDefaultWidth, kBarDefaultHeight);
}

void ActivityBar::SetColor(const QColor &value)
{
    FColor = value;
    update();
}

void ActivityBar::SetBarWidth(int value)
{
    FBarWidth = value;
    update();
}

void ActivityBar::Restart()
{
    FPosition = -1;
    FDirection = 1;
    update();
}

void ActivityBar::Step()
{
    if (FDirection > 0) {
        ++FPosition;
        if (FPosition > width() - FBarWidth - 4) {
            FPosition = width() - FBarWidth - 5;
            FDirection = -1;
        }
    } else {
        --FPosition;
        if (FPosition < 0) {
            FPosition = 1;
            FDirection = 1;
        }
    }
}

void ActivityBar::Animate()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ActivityBar::Animate, Qt::QueuedConnection);
        return;
    }
    const qint64 now = NowMsec();
    if (now < FNextUpdate)
        return;
    for (int i = 0; i < FSpeed; ++i)
        Step();
    // Qt paints later: the gate is set here as well as when the bar is painted.
    FNextUpdate = now + FUpdateMsec;
    update();
}

void ActivityBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const int w = width();
    const int h = height();
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    DrawBar(painter);
    FNextUpdate = NowMsec() + FUpdateMsec;
}

void ActivityBar::DrawBar(QPainter &painter)
{
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const int w = width();
    const int h = height();
    if (FPosition < 0) {
        painter.fillRect(1, 1, w - 2, h - 2, face);
        return;
    }
    const int left = FPosition + 2;
    const int right = left + FBarWidth; // first pixel after the block
    // raised outline one pixel around the block
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(left - 1, 1, right, 1);
    painter.drawLine(left - 1, 1, left - 1, h - 2);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(left - 1, h - 2, right, h - 2);
    painter.drawLine(right, 1, right, h - 2);
    if (FPosition > 0)
        painter.fillRect(1, 1, left - 2, h - 2, face);
    if (right < w - 2)
        painter.fillRect(right + 1, 1, w - 2 - right, h - 2, face);
    painter.fillRect(left, 2, FBarWidth, h - 4, FColor);
}
