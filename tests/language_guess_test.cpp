#include "conversion/text/language_guess.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace parafold {
namespace {

struct Sample {
  std::string_view language;  // empty: no guess
  std::string_view text;
};

// One sentence or two, as a short document's first lines might hold.
constexpr Sample kSamples[] = {
    {"en", "The results of the experiment show that the method is robust."},
    {"fr", "Les résultats de l'expérience montrent que la méthode est robuste."},
    {"de", "Die Ergebnisse des Versuchs zeigen, dass die Methode robust ist."},
    {"es", "Los resultados del experimento muestran que el método es robusto."},
    {"it", "I risultati dell'esperimento mostrano che il metodo è robusto."},
    {"pt", "Os resultados do experimento mostram que o método é robusto."},
    {"nl", "De resultaten van het experiment tonen aan dat de methode robuust is."},
    {"pl", "Wyniki eksperymentu pokazują, że metoda jest odporna na zakłócenia."},
    {"sv", "Resultaten av experimentet visar att metoden är robust och att den fungerar."},
    {"ru", "Результаты эксперимента показывают, что метод устойчив."},
    {"uk", "Результати експерименту показують, що метод є стійким."},
    {"el", "Τα αποτελέσματα του πειράματος δείχνουν ότι η μέθοδος είναι ισχυρή."},
    {"ja", "実験の結果は、この方法が頑健であることを示している。"},
    {"zh", "实验结果表明该方法是稳健的，并且适用于各种不同的数据集。"},
    {"ko", "실험 결과는 이 방법이 견고하다는 것을 보여준다."},
    {"he", "תוצאות הניסוי מראות שהשיטה חזקה ויציבה."},
    // Capitals at a sentence's start count as the word.
    {"de", "Und Die Der Das Ist Nicht Mit Eine Werden Sich."},
    // Too little to tell, or no language ahead of the others.
    {"", ""},
    {"", "Hello world"},
    {"", "12345 67890, 3.14159 (2.71828) -- 1/2 + 3/4 = 5/4 !!!"},
    {"", "Robustness experiments methodology statistics"},
    {"", "the der le el il o de het och и the der le el il o de het och и"},
};

TEST(LanguageGuessTest, ShortSamplesInEachLanguage) {
  for (const Sample& sample : kSamples) {
    EXPECT_EQ(GuessLanguage(sample.text), sample.language) << sample.text;
  }
}

// However the text is cut into pieces, even inside a character, the guess is the same.
TEST(LanguageGuessTest, PiecesGiveTheWholesGuess) {
  for (const Sample& sample : kSamples) {
    for (std::size_t cut = 1; cut < sample.text.size(); ++cut) {
      LanguageGuesser guesser;
      guesser.AddUtf8(sample.text.substr(0, cut));
      guesser.AddUtf8(sample.text.substr(cut));
      ASSERT_EQ(guesser.Guess(), sample.language) << sample.text << " cut at " << cut;
    }
  }
  // Byte by byte.
  LanguageGuesser guesser;
  for (char byte : kSamples[10].text) guesser.AddUtf8({&byte, 1});
  EXPECT_EQ(guesser.Guess(), "uk");
}

TEST(LanguageGuessTest, InvalidBytesSeparateWords) {
  // Each word stands between bytes that are no UTF-8: it is still a word.
  std::string text;
  for (std::string_view word :
       {"the", "results", "of", "the", "experiment", "and", "the", "data"}) {
    text += std::string(word) + "\xFF\xC3";
  }
  EXPECT_EQ(GuessLanguage(text), "en");
  // ... and the same from code points of another encoding.
  LanguageGuesser guesser;
  for (char32_t c : std::u32string_view(U"Les résultats de l’expérience et la méthode sont là.")) {
    guesser.Add(c);
  }
  EXPECT_EQ(guesser.Guess(), "fr");
}

}  // namespace
}  // namespace parafold
