// Standard controls of the program's forms: an edit for whole numbers, an edit for decimal
// numbers with a chosen separator and number of decimals, and an activity bar in which a block
// runs back and forth while a long operation is under way.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>

class QPainter;

// Accepts only digits (and a leading minus sign when negatives are allowed) from the keyboard.
class IntEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool EmptyOnZero READ EmptyOnZero WRITE SetEmptyOnZero)
    Q_PROPERTY(bool NegativeAllowed READ NegativeAllowed WRITE SetNegativeAllowed)
    Q_PROPERTY(int AsInteger READ AsInteger WRITE SetAsInteger)
    Q_PROPERTY(qint64 AsInt64 READ AsInt64 WRITE SetAsInt64)

public:
    explicit IntEdit(QWidget *parent = nullptr);

    bool EmptyOnZero() const { return m_emptyOnZero; }
    void SetEmptyOnZero(bool value);
    bool NegativeAllowed() const { return m_negativeAllowed; }
    void SetNegativeAllowed(bool value);

    // The trimmed text as a number; 0 when it is none.
    int AsInteger() const;
    qint64 AsInt64() const;
    // Empty for 0 with EmptyOnZero and for a negative value without NegativeAllowed.
    void SetAsInteger(int value) { SetAsInt64(value); }
    void SetAsInt64(qint64 value);

    // The key filter: whether a typed character is taken at the current caret and selection.
    bool FilterKey(QChar key) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_emptyOnZero = true;
    bool m_negativeAllowed = false;
};

// Accepts a decimal number with DecSep and at most Decimals digits after it; a typed "." or ","
// becomes DecSep.
class DecimalEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool EmptyOnZero READ EmptyOnZero WRITE SetEmptyOnZero)
    Q_PROPERTY(bool NegativeAllowed READ NegativeAllowed WRITE SetNegativeAllowed)
    Q_PROPERTY(bool TrailingZeros READ TrailingZeros WRITE SetTrailingZeros)
    Q_PROPERTY(QChar DecSep READ DecSep WRITE SetDecSep)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(double AsFloat READ AsFloat WRITE SetAsFloat)
    Q_PROPERTY(double AsCurrency READ AsCurrency WRITE SetAsCurrency)

public:
    explicit DecimalEdit(QWidget *parent = nullptr);

    bool EmptyOnZero() const { return m_emptyOnZero; }
    void SetEmptyOnZero(bool value);
    bool NegativeAllowed() const { return m_negativeAllowed; }
    void SetNegativeAllowed(bool value);
    bool TrailingZeros() const { return m_trailingZeros; }
    void SetTrailingZeros(bool value);
    QChar DecSep() const { return m_decSep; }
    void SetDecSep(QChar value);
    int Decimals() const { return m_decimals; }
    void SetDecimals(int value);

    double AsFloat() const;
    void SetAsFloat(double value);
    // A currency value: fixed point with four decimals, as a double.
    double AsCurrency() const;
    void SetAsCurrency(double value);

    // The key filter: whether a typed character is taken at the current caret and selection;
    // "." and "," are changed into DecSep.
    bool FilterKey(QChar &key) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_emptyOnZero = true;
    bool m_negativeAllowed = false;
    bool m_trailingZeros = true;
    QChar m_decSep;
    int m_decimals = 2;
};

// A block that runs back and forth in a sunken track. Animate advances it; it may be called from
// any thread, and a call from another thread is carried out on the bar's own (GUI) thread.
class ActivityBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int BarWidth READ BarWidth WRITE SetBarWidth)
    Q_PROPERTY(int UpdateMsec READ UpdateMsec WRITE SetUpdateMsec)
    Q_PROPERTY(int Speed READ Speed WRITE SetSpeed)

public:
    explicit ActivityBar(QWidget *parent = nullptr);

    QColor Color() const { return m_color; }
    void SetColor(const QColor &value);
    int BarWidth() const { return m_barWidth; }
    void SetBarWidth(int value);
    int UpdateMsec() const { return m_updateMsec; }
    void SetUpdateMsec(int value) { m_updateMsec = value; }
    int Speed() const { return m_speed; }
    void SetSpeed(int value) { m_speed = value; }

    int Position() const { return m_position; } // -1: no block
    int Direction() const { return m_direction; }

    QSize sizeHint() const override;

public slots:
    void Restart();
    // Speed steps, at most once every UpdateMsec milliseconds.
    void Animate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void DrawBar(QPainter &painter);
    void Step();

    QColor m_color;
    int m_barWidth = 12;
    int m_updateMsec = 50;
    int m_speed = 6;
    int m_position = -1;
    int m_direction = 1;
    qint64 m_nextUpdate = 0;
};
