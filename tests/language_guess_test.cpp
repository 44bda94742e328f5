#include "conversion/text/language_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // Galician and Afrikaans share these sentences' words: a second one tells.
    {"pt",
     "Os resultados do experimento mostram que o método é robusto. Não foi preciso mais "
     "nada."},
    {"nl",
     "De resultaten van het experiment tonen aan dat de methode robuust is. Er is niet een "
     "andere nodig."},
    {"pl", "Wyniki eksperymentu pokazują, że metoda jest odporna na zakłócenia."},
    {"sv", "Resultaten av experimentet visar att metoden är robust och att den fungerar."},
    {"ru", "Результаты эксперимента показывают, что метод устойчив."},
    {"uk", "Результати експерименту показують, що метод є стійким."},
    {"el", "Τα αποτελέσματα του πειράματος δείχνουν ότι η μέθοδος είναι ισχυρή."},
    {"ja", "実験の結果は、この方法が頑健であることを示している。"},
    {"zh", "实验结果表明该方法是稳健的，并且适用于各种不同的数据集。"},
    {"ko", "실험 결과는 이 방법이 견고하다는 것을 보여준다."},
    {"he", "תוצאות הניסוי מראות שהשיטה חזקה ויציבה."},
    {"cs", "Výsledky pokusu ukazují, že je metoda odolná a že ji lze použít také jinde."},
    {"sk", "Výsledky pokusu ukazujú, že metóda je odolná a že sa dá použiť aj inde."},
    {"hu", "A kísérlet eredményei azt mutatják, hogy a módszer megbízható, és nem csak itt."},
    {"ro", "Rezultatele experimentului arată că metoda este robustă şi că nu este fragilă."},
    {"hr", "Rezultati pokusa pokazuju da je metoda pouzdana i da se može koristiti, što je dobro."},
    {"sl",
     "Rezultati poskusa kažejo, da je metoda zanesljiva in da jo lahko uporabimo tudi drugje."},
    {"da", "Resultaterne af forsøget viser, at metoden er robust, og at den ikke blev ændret."},
    {"nb", "Resultatene av forsøket viser at metoden er robust, og at den ikke ble endret."},
    {"nn", "Resultata av forsøket viser at metoden er robust, og at han ikkje vart endra frå før."},
    {"fi", "Kokeen tulokset osoittavat, että menetelmä on luotettava, mutta se ei ole nopea."},
    {"tr",
     "Deneyin sonuçları bu yöntemin sağlam olduğunu ve daha çok veri için de uygun olduğunu "
     "gösteriyor."},
    {"ca", "Els resultats de l'experiment mostren que el mètode és robust i que també és ràpid."},
    {"gl", "Os resultados do experimento amosan que o método é robusto e non é lento."},
    {"bg", "Резултатите от опита показват, че методът е надежден и че може да се използва."},
    {"sr", "Резултати огледа показују да је метод поуздан и да се може користити као што је био."},
    {"la",
     "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
     "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam."},
    // Capitals at a sentence's start count as the word.
    {"cs", "Že je metoda odolná, ukazují Výsledky. Jsou Také Jinde."},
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

// The frequent words, held against a plain count of the same kind (the least counted word gives
// its place, and its count plus one, to a new one), on a long stream of words drawn unevenly from
// 1,000, so that the kept words are replaced again and again.
TEST(LanguageGuessTest, FrequentWordsAsAPlainCountKeepsThem) {
  struct Kept {
    std::string word;
    unsigned count;
  };
  std::vector<Kept> plain;
  LanguageGuesser guesser;
  std::uint32_t random = 12345;
  for (int n = 0; n < 20000; ++n) {
    random = random * 1103515245u + 12345u;
    const unsigned pick = (random >> 8) % 1000;
    const unsigned rank = pick * pick / 1000;  // the low ranks far more often
    std::string word = "w";
    for (unsigned r = rank + 1; r > 0; r /= 26) word += static_cast<char>('a' + r % 26);
    guesser.AddUtf8(word + " ");
    if (word.find_first_not_of(word[0]) == std::string::npos) continue;  // "ww" is no word
    auto found =
        std::find_if(plain.begin(), plain.end(), [&](const Kept& k) { return k.word == word; });
    if (found != plain.end()) {
      ++found->count;
    } else if (plain.size() < 128) {
      plain.push_back({word, 1});
    } else {
      auto least = std::min_element(plain.begin(), plain.end(),
                                    [](const Kept& a, const Kept& b) { return a.count < b.count; });
      *least = {word, least->count + 1};
    }
  }
  std::stable_sort(plain.begin(), plain.end(),
                   [](const Kept& a, const Kept& b) { return a.count > b.count; });
  std::vector<std::string> expected;
  for (const Kept& kept : plain) {
    if (kept.count >= 2 && expected.size() < LanguageGuesser::kFrequentWords)
      expected.push_back(kept.word);
  }
  EXPECT_EQ(guesser.FrequentWords(), expected);
}

}  // namespace
}  // namespace parafold
