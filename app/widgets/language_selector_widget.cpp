/*
 * Fills a drop-down from the published languages and ties it to the shared PublishedTexts in both
 * directions. A user's choice goes out through selectLanguage. What the drop-down shows comes back
 * from PublishedTexts' own language, read once at construction and again at each revision change,
 * so a language changed elsewhere appears here too.
 */
#include "widgets/language_selector_widget.h"

#include "localization/published_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

ZelvaneLanguageSelector::ZelvaneLanguageSelector(QWidget *parent) : QWidget(parent), m_combo(new QComboBox(this))
{
    setObjectName(QStringLiteral("zelvaneLanguageSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(QStringLiteral("Langue / Language"), this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("languageLabel"));
    column->addWidget(label);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The Material Icons "language" glyph.
    auto *icon = new QLabel(QString(QChar(0xE894)), this);
    icon->setTextFormat(Qt::PlainText);
    icon->setObjectName(QStringLiteral("languageIcon"));
    QFont iconFont(QStringLiteral("Material Icons"));
    iconFont.setPixelSize(22);
    icon->setFont(iconFont);
    row->addWidget(icon);

    m_combo->setObjectName(QStringLiteral("languageCombo"));
    m_combo->setFrame(true);
    for (const PublishedLanguage &language : zelvanePublishedLanguages())
        m_combo->addItem(language.name, language.code);
    row->addWidget(m_combo, 1);
    column->addLayout(row);

    // activated fires for a user's choice and not for setCurrentIndex, so showing the current
    // language cannot select it again.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        PublishedTexts::instance().selectLanguage(m_combo->itemData(index).toString());
    });
    connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, this,
            &ZelvaneLanguageSelector::showCurrentLanguage);
    showCurrentLanguage();
}

void ZelvaneLanguageSelector::showCurrentLanguage()
{
    const QSignalBlocker blocker(m_combo);
    // findData returns -1 for a code that is not in the list; max turns that into 0, the first
    // entry, instead of a blank box.
    m_combo->setCurrentIndex(std::max(0, m_combo->findData(PublishedTexts::instance().language())));
}
