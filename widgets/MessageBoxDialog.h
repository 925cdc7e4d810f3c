// The system's own message box: German button captions, a bold headline above the body text,
// optional custom buttons ("Ja|Nein" -> results -1, -2), an optional check box, a scrolling text
// area for long texts and Ctrl+C to copy the message. InitFrmMsgBox installs it into the hooks
// MsgBox, MsgBoxEx and MsgBoxDsa (ProgramSupport.h).
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QScrollArea;
class QTimer;

// One button of a message box; an empty caption hides the button (never the first one).
struct MessageBoxButtonSpec {
    QString Caption;
    int Result = 0;
};

// The buttons that a message box shows for its button captions and flags.
struct MessageBoxButtonSet {
    std::array<MessageBoxButtonSpec, 3> Buttons;
    int CancelButton = -1;  // index of the button that Escape presses; -1: Escape does nothing
    int DefaultButton = 0;  // index of the focused button that Enter presses
    bool SystemMenu = true; // false: the close box cannot close the box (abort/retry/ignore)
};

// Custom captions ("a|b|c", results -1..-3, Escape presses the last of up to three) win over
// the button set in flags & 0xF; flags & 0xF00 picks the default button.
MessageBoxButtonSet MsgBoxButtonSet(const QString &buttonCaptions, int flags);

class MessageBoxDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MessageBoxDialog(QWidget *owner = nullptr);

    // Lays the box out for the texts, buttons, check box and options (everything but showing).
    void Prepare(const QString &text, const QString &text2, const QString &caption,
                 const QString &buttonCaptions, int flags, const QString &dsaCaption,
                 bool dsaChecked, int options);

    // The text that Ctrl+C puts on the clipboard: headline, an empty line, body.
    QString CopyText() const;

    QLabel *ImgIcon;
    QScrollArea *ScrollBox;
    QWidget *PaintBox;
    QWidget *PnlButtons;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QWidget *PnlDsa;
    QCheckBox *ChkDsa;
    QTimer *TimBlink;
    QMenu *MnuText;
    QAction *MnuCopy;

public slots:
    void TimBlinkTimer();
    void MnuCopyClick();
    void reject() override; // Escape: presses the cancel button, if the box has one

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override; // the close box gives IDCANCEL
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void PaintBoxPaint();
    void MeasureTexts();
    void SetupIcon();
    void SetupButtons(const QString &buttonCaptions);
    void FitHeight(bool dsaShown);
    void FitWidth();
    void CentreOnOwnerOrScreen();
    QPushButton *ButtonAt(int index) const;

    QFont m_headingFont;
    QString m_headline;
    QString m_body;
    int m_flags = 0;
    int m_options = 0;
    bool m_blinkState = true;
    bool m_flashed = false;
    int m_headlineHeight = 0;
    int m_bodyHeight = 0;
    int m_gapHeight = 0;
    int m_textWidth = 0;
    int m_cancelButton = -1;
    bool m_systemMenu = true;
};

// Shows the message-box form modally and returns the pressed button's result (custom buttons
// -1..-3, the close box IDCANCEL). dsaChecked carries the check box's state in and out.
int ShowMsgBox(const QString &text, const QString &text2, const QString &caption,
               const QString &buttonCaptions, int flags, const QString &dsaCaption,
               bool &dsaChecked, QWidget *owner, int options);

int MsgBoxForm(const QString &text, int flags, QWidget *owner);
int MsgBoxFormEx(const QString &headline, const QString &text, const QString &buttonCaptions,
                 int flags, QWidget *owner);
int MsgBoxFormDsa(const QString &text, const QString &dsaCaption, bool &checked, int flags,
                  int options);

// Installs the form into MsgBox, MsgBoxEx and MsgBoxDsa.
void InitFrmMsgBox();
