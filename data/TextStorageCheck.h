// The one check of a text a dialog is about to store: characters the database's 8-bit text cannot
// hold (FbUnstorableChars) and a text longer than its column. Dialogs run it when OK is pressed,
// before anything is written, so that the user is told kindly which characters or which field to
// mend; the database layer refuses such texts anyway and never stores a "?" in their place. The
// imports run it on every text they take from a file, control characters included.
//
//     const TextStorageCheck check(siLang->Dispatcher());
//     if (!check.Accept(MmoRemarks, MmoRemarks->toPlainText(), this))
//         return; // the message was shown, the memo has the focus
#pragma once

#include <QString>

class QWidget;
class LanguageSwitcher;

class TextStorageCheck
{
public:
    // Messages in the dispatcher's active language, from the data module's table; German
    // without a dispatcher.
    explicit TextStorageCheck(LanguageSwitcher *dispatcher = nullptr);

    // The message for a text that cannot be stored, empty when it can: "Folgende Zeichen können
    // nicht gespeichert werden: " and the characters, each once; or, for a text longer than
    // maxLength characters (0: any length), the field (a label's text, its "&" marks dropped)
    // and the length it holds.
    QString Problem(const QString &text, int maxLength = 0, const QString &field = QString()) const;

    // The same for a text taken from a file (GDT, XML), every message naming the field: control
    // characters are refused too, except line breaks and tabs in a field that holds several lines
    // (a remark). Empty when the text can be stored.
    QString FileProblem(const QString &text, int maxLength, const QString &field,
                        bool severalLines = false) const;

    // True when the text can be stored; otherwise the control gets the focus, the message is shown
    // (warning icon, owned by owner) and the result is false.
    bool Accept(QWidget *control, const QString &text, QWidget *owner, int maxLength = 0,
                const QString &field = QString()) const;

private:
    QString Text(const char *id, const char *german) const;

    LanguageSwitcher *m_dispatcher;
};
