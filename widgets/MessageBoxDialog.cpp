#include "MessageBoxDialog.h"

#include "ProgramSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace
{

// Design geometry of the box (pixels).
constexpr int kIconLeft = 12;
constexpr int kIconTop = 12;
constexpr int kIconSize = 32;
constexpr int kScrollLeft = 60;
constexpr int kScrollTop = 12;
constexpr int kScrollWidth = 405;
constexpr int kScrollHeight = 33;
constexpr int kRightMargin = 12;
constexpr int kGapBelowText = 20;
constexpr int kButtonsPanelHeight = 47;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 11;
constexpr int kButtonLefts[3] = {60, 160, 260};
constexpr int kWidenedButtonSpacing = 16;
constexpr int kCaptionPadding = 8;
constexpr int kDsaPanelHeight = 25;
constexpr int kScreenReserve = 200; // the box stays this much smaller than the screen
constexpr int kBlinkMsec = 500;
constexpr int kDesignClientWidth = kScrollLeft + kScrollWidth + kRightMargin;
const QColor kLightYellow(0xFF, 0xFF, 0x80);

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Trailing blanks, line breaks and other control characters go.
QString TrimRight(const QString &text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.left(end);
}

// Message texts come with CR LF line breaks; Qt draws LF.
QString NormalizeLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString WithoutMnemonics(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

QRect WrappedTextRect(const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return QRect();
    return QFontMetrics(font).boundingRect(QRect(0, 0, kScrollWidth, 0), kTextFlags, text);
}

MessageBoxButtonSet StandardButtons(int flags)
{
    MessageBoxButtonSet set;
    auto &b = set.Buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        b = {{{"&OK", IDOK}, {"&Abbrechen", IDCANCEL}, {}}};
        set.CancelButton = 1;
        break;
    case MB_ABORTRETRYIGNORE:
        b = {{{"&Abbrechen", IDABORT}, {"&Wiederholen", IDRETRY}, {"&Ignorieren", IDIGNORE}}};
        set.CancelButton = -1;
        set.SystemMenu = false;
        break;
    case MB_YESNOCANCEL:
        b = {{{"&Ja", IDYES}, {"&Nein", IDNO}, {"&Abbrechen", IDCANCEL}}};
        set.CancelButton = 2;
        break;
    case MB_YESNO:
        b = {{{"&Ja", IDYES}, {"&Nein", IDNO}, {}}};
        set.CancelButton = 1;
        break;
    case MB_RETRYCANCEL:
        b = {{{"&Wiederholen", IDRETRY}, {"&Abbrechen", IDCANCEL}, {}}};
        set.CancelButton = 1;
        break;
    default: // MB_OK and every undefined set
        b = {{{"&OK", IDOK}, {}, {}}};
        set.CancelButton = 0;
        break;
    }
    return set;
}

MessageBoxButtonSet CustomButtons(const QString &buttonCaptions)
{
    MessageBoxButtonSet set;
    const QStringList fields = buttonCaptions.split(QLatin1Char('|'));
    for (int i = 0; i < 3 && i < fields.size(); ++i)
        set.Buttons[i] = {fields.at(i), -(i + 1)};
    set.CancelButton = fields.size() <= 3 ? int(fields.size()) - 1 : -1;
    return set;
}

QScreen *ScreenOf(QWidget *widget)
{
    QScreen *screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

MessageBoxButtonSet MsgBoxButtonSet(const QString &buttonCaptions, int flags)
{
    MessageBoxButtonSet set =
        buttonCaptions.isEmpty() ? StandardButtons(flags) : CustomButtons(buttonCaptions);
    const int wanted = (flags & 0xF00) == MB_DEFBUTTON2   ? 1
                       : (flags & 0xF00) == MB_DEFBUTTON3 ? 2
                                                          : 0;
    set.DefaultButton = set.Buttons[wanted].Caption.isEmpty() ? 0 : wanted;
    return set;
}

// ---- MessageBoxDialog
// ----------------------------------------------------------------------------------

MessageBoxDialog::MessageBoxDialog(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Message Box"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);

    ImgIcon = new QLabel(this);
    ImgIcon->setGeometry(kIconLeft, kIconTop, kIconSize, kIconSize);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setGeometry(kScrollLeft, kScrollTop, kScrollWidth, kScrollHeight);
    PaintBox = new QWidget;
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->installEventFilter(this);
    PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    ScrollBox->setWidget(PaintBox);
    ScrollBox->viewport()->setAutoFillBackground(false);
    PaintBox->setAutoFillBackground(false);

    PnlButtons = new QWidget(this);
    Button1 = new QPushButton(PnlButtons);
    Button2 = new QPushButton(PnlButtons);
    Button3 = new QPushButton(PnlButtons);
    for (int i = 0; i < 3; ++i) {
        QPushButton *button = ButtonAt(i);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        button->setGeometry(kButtonLefts[i], kButtonTop, kButtonWidth, kButtonHeight);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this,
                [this, button] { done(button->property("result").toInt()); });
    }

    PnlDsa = new QWidget(this);
    ChkDsa = new QCheckBox(QStringLiteral("Don't Show Again"), PnlDsa);
    ChkDsa->move(kScrollLeft, 0);

    TimBlink = new QTimer(this);
    TimBlink->setInterval(kBlinkMsec);
    connect(TimBlink, &QTimer::timeout, this, &MessageBoxDialog::TimBlinkTimer);

    MnuText = new QMenu(this);
    MnuCopy = MnuText->addAction(QStringLiteral("&Kopieren"));
    MnuCopy->setStatusTip(QStringLiteral("Meldungs-Text in Zwischenablage kopieren"));
    MnuCopy->setToolTip(MnuCopy->statusTip());
    connect(MnuCopy, &QAction::triggered, this, &MessageBoxDialog::MnuCopyClick);
    connect(PaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { MnuText->popup(PaintBox->mapToGlobal(pos)); });

    if (QWidget *mainForm = MainFormWidget())
        setFont(mainForm->font());
}

QPushButton *MessageBoxDialog::ButtonAt(int index) const
{
    return index == 0 ? Button1 : index == 1 ? Button2 : Button3;
}

void MessageBoxDialog::Prepare(const QString &text, const QString &text2, const QString &caption,
                               const QString &buttonCaptions, int flags, const QString &dsaCaption,
                               bool dsaChecked, int options)
{
    setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    m_headingFont = font();
    m_headline = NormalizeLineBreaks(TrimRight(text));
    m_body = NormalizeLineBreaks(TrimRight(text2));
    if (!m_body.isEmpty()) {
        if (m_headingFont.pointSizeF() > 0)
            m_headingFont.setPointSizeF(m_headingFont.pointSizeF() * 12 / 10);
        else
            m_headingFont.setPixelSize(m_headingFont.pixelSize() * 12 / 10);
        m_headingFont.setBold(true);
    }
    m_flags = flags;
    m_options = options;
    if (m_options & MBO_LIGHTYELLOW) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kLightYellow);
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
    }

    SetupIcon();
    MeasureTexts();

    const bool dsaShown = !dsaCaption.isEmpty();
    PnlDsa->setVisible(dsaShown);
    if (dsaShown) {
        ChkDsa->setText(dsaCaption);
        ChkDsa->adjustSize();
        ChkDsa->setChecked(dsaChecked);
    }
    SetupButtons(buttonCaptions);
    FitHeight(dsaShown);
    if (!dsaShown)
        FitWidth();
    else
        setFixedWidth(kDesignClientWidth + (ScrollBox->width() - kScrollWidth));
    PnlButtons->setGeometry(0, height() - kButtonsPanelHeight, width(), kButtonsPanelHeight);
    PnlDsa->setGeometry(0, PnlButtons->y() - (dsaShown ? kDsaPanelHeight : 0), width(),
                        kDsaPanelHeight);
    CentreOnOwnerOrScreen();

    Qt::WindowFlags windowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_systemMenu)
        windowFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((m_flags & 0xF000) == MB_SYSTEMMODAL || (m_flags & 0xF000) == MB_TASKMODAL)
        windowFlags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(windowFlags);
    if (m_options & (MBO_BLINKICON | MBO_FLASH))
        TimBlink->start();
}

void MessageBoxDialog::SetupIcon()
{
    QStyle::StandardPixmap pixmap;
    switch (m_flags & 0xF0) {
    case MB_ICONERROR:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONWARNING:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case MB_ICONINFORMATION:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        ImgIcon->clear();
        ImgIcon->hide();
        return;
    }
    ImgIcon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(kIconSize, kIconSize));
    ImgIcon->show();
}

void MessageBoxDialog::MeasureTexts()
{
    const QRect headline = WrappedTextRect(m_headingFont, m_headline);
    m_headlineHeight = headline.height();
    m_textWidth = headline.width();
    m_bodyHeight = 0;
    m_gapHeight = 0;
    if (!m_body.isEmpty()) {
        const QRect body = WrappedTextRect(font(), m_body);
        m_bodyHeight = body.height();
        m_gapHeight = WrappedTextRect(font(), QStringLiteral("Ägy")).height();
        m_textWidth = qMax(m_textWidth, body.width());
    }
}

void MessageBoxDialog::SetupButtons(const QString &buttonCaptions)
{
    const MessageBoxButtonSet set = MsgBoxButtonSet(buttonCaptions, m_flags);
    m_cancelButton = set.CancelButton;
    m_systemMenu = set.SystemMenu;

    int widest = 0;
    for (int i = 0; i < 3; ++i) {
        QPushButton *button = ButtonAt(i);
        const MessageBoxButtonSpec &def = set.Buttons[i];
        button->setText(def.Caption);
        button->setProperty("result", def.Result);
        const bool shown = i == 0 || !def.Caption.isEmpty();
        button->setVisible(shown);
        if (shown)
            widest = std::max(
                {widest,
                 fontMetrics().horizontalAdvance(WithoutMnemonics(def.Caption)) + kCaptionPadding,
                 button->sizeHint().width()});
    }
    if (widest > kButtonWidth) {
        int left = kButtonLefts[0];
        for (int i = 0; i < 3; ++i) {
            ButtonAt(i)->setGeometry(left, kButtonTop, widest, kButtonHeight);
            left += widest + kWidenedButtonSpacing;
        }
    }
    QPushButton *defaultButton = ButtonAt(set.DefaultButton);
    defaultButton->setDefault(true);
    defaultButton->setFocus();
}

void MessageBoxDialog::FitHeight(bool dsaShown)
{
    const int total = m_headlineHeight + m_gapHeight + m_bodyHeight;
    const int dsaHeight = dsaShown ? kDsaPanelHeight : 0;
    const int fixedPart = dsaHeight + kScrollTop + kGapBelowText + kButtonsPanelHeight;
    int scrollHeight = kScrollHeight;
    if (total > kScrollHeight) {
        const int screenHeight = ScreenOf(parentWidget())->geometry().height();
        scrollHeight = qMin(total, screenHeight - kScreenReserve - fixedPart);
    }
    int scrollWidth = kScrollWidth;
    if (total > scrollHeight) // room for the scroll bar, so that no text is hidden under it
        scrollWidth += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    PaintBox->setMinimumHeight(total);
    ScrollBox->setGeometry(kScrollLeft, kScrollTop, scrollWidth, scrollHeight);
    setFixedHeight(fixedPart + scrollHeight);
}

void MessageBoxDialog::FitWidth()
{
    int lastRight = 0;
    for (int i = 0; i < 3; ++i)
        if (!ButtonAt(i)->isHidden())
            lastRight = ButtonAt(i)->geometry().right() + 1;
    const int screenWidth = ScreenOf(parentWidget())->geometry().width();
    const int widest = screenWidth - kScreenReserve - kScrollLeft - kRightMargin;
    const int scrollBar = ScrollBox->width() - kScrollWidth;
    const int w = qMin(qMax(m_textWidth, lastRight - kScrollLeft), widest);
    ScrollBox->resize(w + scrollBar, ScrollBox->height());
    setFixedWidth(kScrollLeft + w + scrollBar + kRightMargin);
}

void MessageBoxDialog::CentreOnOwnerOrScreen()
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = owner ? owner->frameGeometry() : ScreenOf(nullptr)->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

QString MessageBoxDialog::CopyText() const
{
    if (m_headline.isEmpty() || m_body.isEmpty())
        return m_headline + m_body;
    return m_headline + QStringLiteral("\n\n") + m_body;
}

void MessageBoxDialog::PaintBoxPaint()
{
    QPainter painter(PaintBox);
    const bool black = m_options & MBO_LIGHTYELLOW;
    const int width = PaintBox->width();
    painter.setFont(m_headingFont);
    painter.setPen(black ? QColor(Qt::black) : palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, width, m_headlineHeight + 1), kTextFlags, m_headline);
    if (!m_body.isEmpty()) {
        painter.setFont(font());
        painter.drawText(QRect(0, m_headlineHeight + m_gapHeight, width, m_bodyHeight + 1),
                         kTextFlags, m_body);
    }
}

bool MessageBoxDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox && event->type() == QEvent::Paint) {
        PaintBoxPaint();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MessageBoxDialog::TimBlinkTimer()
{
    if (m_options & MBO_BLINKICON) {
        m_blinkState = !m_blinkState;
        ImgIcon->setVisible(m_blinkState);
    }
    if ((m_options & MBO_FLASH) && !m_flashed) {
        m_flashed = true;
        QApplication::alert(this);
    }
}

void MessageBoxDialog::MnuCopyClick()
{
    QGuiApplication::clipboard()->setText(CopyText());
    QApplication::beep();
}

void MessageBoxDialog::reject()
{
    if (m_cancelButton >= 0)
        ButtonAt(m_cancelButton)->click();
}

void MessageBoxDialog::closeEvent(QCloseEvent *event)
{
    if (!m_systemMenu) {
        event->ignore();
        return;
    }
    setResult(IDCANCEL);
    event->accept();
}

void MessageBoxDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        MnuCopyClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageBoxDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if ((m_flags & 0xF0000) == MB_SETFOREGROUND) {
        raise();
        activateWindow();
    }
    if (m_options & MBO_BEEP)
        QApplication::beep();
}

// ---- the routines behind the hooks
// ---------------------------------------------------------------

int ShowMsgBox(const QString &text, const QString &text2, const QString &caption,
               const QString &buttonCaptions, int flags, const QString &dsaCaption,
               bool &dsaChecked, QWidget *owner, int options)
{
    QPointer<MessageBoxDialog> form = new MessageBoxDialog(owner);
    form->Prepare(text, text2, caption, buttonCaptions, flags, dsaCaption, dsaChecked, options);
    const int result = form->exec();
    if (!form) // the owner went away while the box was open
        return IDCANCEL;
    if (!dsaCaption.isEmpty())
        dsaChecked = form->ChkDsa->isChecked();
    delete form;
    return result;
}

int MsgBoxForm(const QString &text, int flags, QWidget *owner)
{
    bool unused = false;
    return qAbs(
        ShowMsgBox(text, QString(), QString(), QString(), flags, QString(), unused, owner, 0));
}

int MsgBoxFormEx(const QString &headline, const QString &text, const QString &buttonCaptions,
                 int flags, QWidget *owner)
{
    bool unused = false;
    return ShowMsgBox(headline, text, QString(), buttonCaptions, flags, QString(), unused, owner,
                      0);
}

int MsgBoxFormDsa(const QString &text, const QString &dsaCaption, bool &checked, int flags,
                  int options)
{
    return qAbs(ShowMsgBox(text, QString(), QString(), QString(), flags, dsaCaption, checked,
                           nullptr, options));
}

void InitFrmMsgBox()
{
    MsgBox = MsgBoxForm;
    MsgBoxEx = MsgBoxFormEx;
    MsgBoxDsa = MsgBoxFormDsa;
}
