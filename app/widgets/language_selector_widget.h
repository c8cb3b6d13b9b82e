#pragma once
// The language choice: a drop-down of the seven published languages,
// labelled "Langue / Language" (never translated). Choosing one changes the
// language of every translated text at once.
#include <QWidget>

class QComboBox;

class ZelvaneLanguageSelector : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneLanguageSelector(QWidget *parent = nullptr);
    QComboBox *comboBox() const { return m_combo; }

private:
    void showCurrentLanguage();
    QComboBox *m_combo;
};
