/*
 * Checks that widgets built from a French source text and a list of text ids show the right words
 * as languages and publications change. Tests feed small JSON publications straight to the shared
 * PublishedTexts, switch its language, and read the widgets back without rebuilding them. The
 * source text is what shows in French, and translations are treated as plain text even when they
 * contain markup.
 */
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "widgets/language_selector_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>

// GoogleTest finds this through QString's own namespace, the global one, so it has to stay outside
// the unnamed namespace. Failed comparisons then print readable text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using ordered_json = nlohmann::ordered_json;

namespace {

const QStringList &dayIds()
{
    static const QStringList ids = zelvaneTextIds({u"Lundi"});
    return ids;
}

// Each inner pair starts with a string, so the JSON library reads the braces as an object, not an
// array.
ordered_json entry(QString id, const char *source, ordered_json texts)
{
    return {{"section", "remote"}, {"id", id.toStdString()}, {"source", source}, {"texts", std::move(texts)}};
}

ordered_json publication(std::vector<ordered_json> entries)
{
    return {{"schema", 1}, {"entries", ordered_json(std::move(entries))}};
}

class TranslatedWidgetsTest : public ZelvaneTest {
protected:
    PublishedTexts &texts() { return PublishedTexts::instance(); }
};

TEST_F(TranslatedWidgetsTest, TextFollowsTheLanguageAndThePublication)
{
    ZelvaneText initial(QStringLiteral("Lundi"), dayIds());
    // Both widgets share one source and one id. They differ in this setting alone, so "Monday"
    // must give "M" here and the full word in the other.
    initial.setFirstCharacterOnly(true);
    ZelvaneText whole(QStringLiteral("Lundi"), dayIds());
    EXPECT_EQ(initial.text(), QStringLiteral("L"));
    EXPECT_EQ(initial.textFormat(), Qt::PlainText);

    texts().accept(publication({entry(dayIds()[0], "Lundi", {{"en", "Monday"}, {"es", "Lunes"}})}));
    EXPECT_EQ(whole.text(), QStringLiteral("Lundi"));
    texts().selectLanguage(QStringLiteral("en"));
    EXPECT_EQ(initial.text(), QStringLiteral("M"));
    EXPECT_EQ(whole.text(), QStringLiteral("Monday"));

    // A new publication is shown at once.
    texts().accept(publication({entry(dayIds()[0], "Lundi", {{"en", "Mon."}})}));
    EXPECT_EQ(whole.text(), QStringLiteral("Mon."));
    // The publication has no French text, so going back to French must give the source again, not
    // the last translation shown.
    texts().selectLanguage(QStringLiteral("fr"));
    EXPECT_EQ(whole.text(), QStringLiteral("Lundi"));
}

TEST_F(TranslatedWidgetsTest, CompositeTextTranslatesEachLineAndStaysPlain)
{
    const QString id = zelvaneTextId(u"Bridge connecté");
    const QStringList ids = {id};
    texts().accept(publication({entry(id, "Bridge connecté", {{"en", "<b>Bridge</b> connected"}})}));
    texts().selectLanguage(QStringLiteral("en"));
    // The two lines match no known source as a whole, so the text stays French. Composite mode is
    // what makes the widget look for known sources inside each line and keep the times around
    // them.
    ZelvaneText status(QStringLiteral("10:00:01 — Bridge connecté\n10:00:02 — Bridge connecté"), ids);
    EXPECT_EQ(status.text(), QStringLiteral("10:00:01 — Bridge connecté\n10:00:02 — Bridge connecté"));
    status.setComposite(true);
    EXPECT_EQ(status.text(), QStringLiteral("10:00:01 — <b>Bridge</b> connected\n10:00:02 — <b>Bridge</b> connected"));
    EXPECT_EQ(status.textFormat(), Qt::PlainText);
}

TEST_F(TranslatedWidgetsTest, TooltipsAndHintsUseTheSharedList)
{
    const QString source = zelvaneSharedTextSources().first();
    texts().accept(publication({entry(zelvaneSharedTextIds().first(), source.toUtf8().constData(), {{"en", "Phone <i>x</i>"}})}));
    ZelvaneIconButton button(source);
    ZelvaneIconButton bare;
    QLineEdit *edit = new QLineEdit;
    ZelvaneInputDecoration decoration(edit);
    decoration.setHintText(source);
    EXPECT_EQ(button.toolTip(), source);
    // A button without a source must not pick up a tooltip from the shared list.
    EXPECT_TRUE(bare.toolTip().isEmpty());
    EXPECT_EQ(edit->placeholderText(), source);
    // isHidden() is used because the decoration is never shown: isVisible() would be false with or
    // without an error.
    EXPECT_TRUE(decoration.findChild<QLabel *>(QStringLiteral("inputError"))->isHidden());

    texts().selectLanguage(QStringLiteral("en"));
    // The tooltip is translated when Qt asks for it; markup stays literal.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&button, &help);
    // Qt shows a tooltip as rich text when it looks like markup, so the translation is escaped to
    // keep <i> literal. A placeholder is always plain and takes the raw string.
    EXPECT_EQ(button.toolTip(), Qt::convertFromPlainText(QStringLiteral("Phone <i>x</i>"), Qt::WhiteSpaceNormal));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Phone <i>x</i>"));

    decoration.setErrorText(QStringLiteral("Adresse invalide"));
    auto *error = decoration.findChild<QLabel *>(QStringLiteral("inputError"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("Adresse invalide"));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

TEST_F(TranslatedWidgetsTest, LanguageSelectorOffersSevenLanguagesAndStoresTheChoice)
{
    // Port 1 on the loopback keeps the selector's setup away from a real service.
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://127.0.0.1:1"));
    texts().initialize(zelvanePrefs());
    ZelvaneLanguageSelector selector;
    auto *combo = selector.findChild<QComboBox *>(QStringLiteral("languageCombo"));
    ASSERT_TRUE(combo);
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names.append(combo->itemText(i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Français"), QStringLiteral("English"), QStringLiteral("Español"),
                                  QStringLiteral("Deutsch"), QStringLiteral("Italiano"), QStringLiteral("Português"),
                                  QStringLiteral("Nederlands")}));
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("fr"));

    // Qt emits activated() for a user's choice, not for a change made by code, so the test emits
    // it. Index 5 is "Português", hence "pt" both in use and in the preferences.
    Q_EMIT combo->activated(5);
    EXPECT_EQ(texts().language(), QStringLiteral("pt"));
    EXPECT_EQ(zelvanePrefs().getString(PublishedTexts::kLanguageKey), QStringLiteral("pt"));

    // The other direction: a language chosen elsewhere must move the combo box.
    texts().selectLanguage(QStringLiteral("nl"));
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("nl"));
}

TEST_F(TranslatedWidgetsTest, LongTextsAreCutToTheirLines)
{
    ZelvaneText text(QStringLiteral("un texte assez long pour déborder de sa place sur plusieurs lignes"), {});
    text.setWordWrap(true);
    text.setMaxLines(1);
    text.setOverflow(ZelvaneText::Overflow::Ellipsis);
    const int line = text.fontMetrics().lineSpacing();
    EXPECT_LE(text.heightForWidth(60), line);
    text.resize(60, line);
    // Painting the cut text is exercised here; a limit of 0 lines then means no limit, so the same
    // 60 px needs more than one line.
    EXPECT_FALSE(text.grab().isNull());
    text.setMaxLines(0);
    EXPECT_GT(text.heightForWidth(60), line);
}

} // namespace
