#include "conversion/text/language_guess.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "conversion/text/spelling_compose.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold {
namespace {

// The languages in the order of LanguageGuesser's counts, each with the short words its texts
// use most: the Latin script's first, then the Cyrillic. A word that several languages use
// counts for each in part. Each list is of a language that Debian has a spelling dictionary for
// (hunspell-* or myspell-*), but for Latin and Finnish, listed so that their texts are not taken
// for another language's.
constexpr LanguageWords kWordLists[] = {
    {"en",
     "the and of to is that with for are this was be by as not which from have it or an on "
     "at were has but"},
    {"fr",
     "le la les et des est une du que qui dans pour pas sur au avec ce sont par il aux ne se "
     "cette un en plus"},
    {"de",
     "der die und das ist nicht mit ein eine den von zu sich auf für dem des auch wird sind "
     "im es als werden oder bei"},
    {"es",
     "el los las y que de en es por con una para del se no lo como más pero su al un la está "
     "son"},
    {"it",
     "il di che e la per non del della un sono con gli nel è le si da una anche dei delle "
     "alla questo ha"},
    {"pt", "o os as e que do da em um uma não para com no na dos se por mais é das ao ou foi são"},
    {"nl",
     "de het een en van is dat niet op te zijn met voor die er aan ook als maar wordt worden "
     "bij naar dit om"},
    {"pl", "i w nie na się z że do to jest jak o po od za dla przez jego ale czy tak co są"},
    {"sv",
     "och att det som en på är av för med till den har de inte om ett var jag men sig från "
     "vid"},
    {"la",
     "et in est non ad cum ut sed qui quod quae ex esse sunt nec per atque enim autem sit "
     "etiam vel ab quam"},
    {"cs",
     "a v se na je že to s z do o k i jako by ale pro jsou jsem který která které také nebo "
     "po jeho jak už při od tak byl bylo není"},
    {"sk",
     "a v sa na je že to s z do o k aj ako by ale pre sú som ktorý ktorá ktoré tiež alebo po "
     "jeho už pri od tak bol bolo nie"},
    {"hu",
     "a az és hogy nem is egy van meg de el ez csak mint már ha még volt azt ki mert vagy "
     "lesz pedig kell amely nagyon között"},
    {"ro",
     "și de în la a cu nu pe o un din care că se este sunt mai pentru ca ce fost sau dar al "
     "prin după această acest"},
    {"hr",
     "i je u na da se za su od s sa što koji kao ali iz ili ne bio to o do kako biti te jer "
     "koje koja"},
    {"bs",
     "i je u na da se za su od sa šta koji kao ali iz ili ne bio to o do kako biti te jer "
     "koje koja"},
    {"sl", "in je v na da se za so z pa ki ne bi to tudi kot ali s po iz od do ter kar lahko bil"},
    {"da",
     "og i at det er en til på af som med for de den ikke der et har fra men vil kan blev "
     "også eller"},
    {"nb",
     "og i det er på som en til å av for med at har ikke de den et var men fra seg skal kan "
     "også eller ble blir"},
    {"nn",
     "og i det er på som ein til å av for med at har ikkje dei den eit var men frå seg skal "
     "kan òg eller vart vert"},
    {"fi", "ja on ei se että oli hän mutta tai kun ovat myös sen joka ole kuin niin tämä jos vain"},
    {"tr",
     "ve bir bu da de için ile olarak daha çok gibi ne en o olan ama kadar sonra her veya "
     "ise değil var"},
    {"ca",
     "el la els les i de que en a per un una no amb es del al com són és dels però més seva "
     "també"},
    {"gl",
     "o a os as e de do da que en non un unha por para co se no na dos das máis pero ou ao "
     "é"},
    {"eu", "eta da ez du bat ere zen dira baina edo hau bere izan dute dago behar gero beste"},
    {"oc", "lo la los las e de que en a per un una es amb del als mai pas coma son sus se o"},
    {"br", "ar an al hag ha eo e da war evit gant ne ket un ur ul met emañ zo bet"},
    {"gd", "agus an a na air ann gu le is ach bha tha ri mar seo sin aig do"},
    {"an", "ye ta pa ro ra no se a o os as de y que en con por un una"},
    {"af",
     "die en van in is het dat nie te vir op met wat om hy sy word was ook aan maar of as kan "
     "deur hulle ons"},
    {"is", "og að í á er sem til við um en það ekki var með af fyrir hann hún eru sér"},
    {"fo", "og í at er á til ikki sum við tað ein eitt av hann hon var men fyri eru"},
    {"et", "ja on ei et see ta ka oli mis kui aga ning või selle nagu seda tema veel siis kes"},
    {"lt", "ir yra kad į su iš ne tai bet kaip jo buvo per o arba taip už dėl tik apie jau nuo"},
    {"lv", "un ir ka ar uz par no kas vai arī bet lai tas viņš bija nav tā pie līdz kā"},
    {"id",
     "yang dan di ini itu dengan untuk dari dalam tidak akan pada juga ke adalah ada atau "
     "oleh bisa karena"},
    {"vi", "và của là có không được các những cho trong một với người này đã để thì khi"},
    {"sw", "na ya wa kwa za ni katika la cha kuwa hii hiyo pia lakini au si vya"},
    {"tl", "ang ng sa na mga at ay si ni ko ito hindi para kung pero may"},
    {"eo", "la kaj de en estas al ke por kun ne ni mi li ŝi ĝi sed tiu unu ankaŭ pri"},
    {"kmr", "û ji di de ku bi li ev ew jî ne yên ya yê be re"},
    {"gug", "ha avei peteĩ oĩ hína ndive rehe"},
    {"ru", "и в не на что с как это по он к но из у за от то для же было она они был его при или"},
    {"uk", "і в не на що з як це та до у за від для але його є він вона було при або які так із"},
    {"bg", "и на в е да се с за от не че по са това като но който той ще или един тя"},
    {"be", "і у не на што з як гэта да па ён але ці быў яго для таксама ад яна"},
    {"sr", "и у на је да се за су од са као то који што али или из био не"},
    {"kk", "және бұл мен да де бір үшін деп ол осы сияқты болып жоқ емес еді"},
    {"uz",
     "ва бу билан учун ҳам бир деб эди эмас эса лекин ёки у мен биз улар"},  // Debian's is Cyrillic
    {"mn", "ба нь энэ юм бол байна гэж болон ч бөгөөд тэр байсан гэсэн"},
};
constexpr std::size_t kLanguages = std::size(kWordLists);
static_assert(kLanguages == LanguageGuesser::kWordLanguages);
constexpr std::size_t kCyrillicLanguagesFrom = 42;  // ru, uk, bg...

// A listed word earns a point (kWhole) in each language that lists it, shared evenly among them.
constexpr unsigned kWhole = 27720;  // divides evenly among 1 to 12 languages

// FNV-1a over a word's code points, the key of both the listed words and the kept ones.
std::uint32_t WordHash(const char32_t* word, std::size_t length) noexcept {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<std::uint32_t>(word[i])) * 16777619u;
  }
  return hash;
}

// The listed words by their code points' hash, open addressing: every word of a text of Latin or
// Cyrillic letters is looked up here, and a search through a sorted UTF-8 list (a string built
// and some ten compares per word) was a third of the mode's fixed cost on a 3 KB document.
class ListedWords {
 public:
  // The languages that list a word, and the share of a point it earns in each.
  struct Listed {
    std::vector<std::uint8_t> languages;
    unsigned share = 0;
  };

  ListedWords() {
    for (std::size_t language = 0; language < kLanguages; ++language) {
      std::string_view list = kWordLists[language].words;
      while (!list.empty()) {
        const std::size_t end = std::min(list.find(' '), list.size());
        std::u32string word;
        for (std::string_view utf8 = list.substr(0, end); !utf8.empty();) {
          const DecodedCodePoint d = DecodeFirstUtf8(utf8);
          word += d.codePoint;
          utf8.remove_prefix(d.length);
        }
        list.remove_prefix(std::min(end + 1, list.size()));
        const std::uint32_t hash = WordHash(word.data(), word.size());
        std::size_t at = IndexOf(word.data(), word.size(), hash);
        if (at == words_.size()) {
          std::size_t slot = hash & kMask;
          while (slots_[slot] != 0) slot = (slot + 1) & kMask;
          slots_[slot] = static_cast<std::uint16_t>(at + 1);
          words_.push_back(std::move(word));
          listed_.emplace_back();
        }
        std::vector<std::uint8_t>& languages = listed_[at].languages;
        if (languages.empty() || languages.back() != language) {
          languages.push_back(static_cast<std::uint8_t>(language));
        }
      }
    }
    for (Listed& listed : listed_) {
      listed.share = kWhole / static_cast<unsigned>(listed.languages.size());
    }
  }

  const Listed* Find(const char32_t* word, std::size_t length, std::uint32_t hash) const noexcept {
    const std::size_t at = IndexOf(word, length, hash);
    return at < listed_.size() ? &listed_[at] : nullptr;
  }

 private:
  // The listed word's index, or words_.size() when it is none.
  std::size_t IndexOf(const char32_t* word, std::size_t length, std::uint32_t hash) const noexcept {
    for (std::size_t slot = hash & kMask; slots_[slot] != 0; slot = (slot + 1) & kMask) {
      const std::u32string& listed = words_[slots_[slot] - 1u];
      if (listed.size() == length && std::equal(listed.begin(), listed.end(), word)) {
        return slots_[slot] - 1u;
      }
    }
    return words_.size();
  }

  static constexpr std::size_t kMask = 4095;  // some 1,100 words: a table a quarter full
  std::vector<std::u32string> words_;
  std::vector<Listed> listed_;
  std::array<std::uint16_t, kMask + 1> slots_{};
};

const ListedWords& ListedWordsByHash() {
  static const ListedWords words;
  return words;
}

enum Script {
  kLatin,
  kCyrillic,
  kGreek,
  kArmenian,
  kHebrew,
  kArabic,
  kDevanagari,
  kThai,
  kHangul,
  kKana,
  kHan,
  kNoScript
};
static_assert(kNoScript == LanguageGuesser::kScripts);
// The tag a text in each script gets when its words do not tell (Latin and Cyrillic: none).
constexpr std::string_view kScriptLanguages[] = {"",   "",   "el", "hy", "he", "ar",
                                                 "hi", "th", "ko", "ja", "zh"};

Script ScriptOf(char32_t c) {
  struct Range {
    char32_t first, last;
    Script script;
  };
  static constexpr Range kRanges[] = {
      {0x0041, 0x024F, kLatin},    {0x0370, 0x03FF, kGreek},      {0x0400, 0x052F, kCyrillic},
      {0x0530, 0x058F, kArmenian}, {0x0590, 0x05FF, kHebrew},     {0x0600, 0x06FF, kArabic},
      {0x0750, 0x077F, kArabic},   {0x0900, 0x097F, kDevanagari}, {0x0E00, 0x0E7F, kThai},
      {0x1100, 0x11FF, kHangul},   {0x1E00, 0x1EFF, kLatin},      {0x1F00, 0x1FFF, kGreek},
      {0x3040, 0x30FF, kKana},     {0x3130, 0x318F, kHangul},     {0x3400, 0x4DBF, kHan},
      {0x4E00, 0x9FFF, kHan},      {0xAC00, 0xD7AF, kHangul},     {0xF900, 0xFAFF, kHan},
  };
  for (const Range& range : kRanges) {
    if (c >= range.first && c <= range.last) return range.script;
  }
  return kNoScript;
}

// Lowercase for the capitals that start a sentence in the languages counted, and one form for
// letters written two ways (Romanian s and t with a cedilla or a comma below).
char32_t Fold(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x130) return U'i';  // Turkish dotted capital I
  // Latin Extended-A: capital and small in pairs, the capital even or, in two runs, odd.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) c |= 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) c += c & 1;
  if (c >= 0x218 && c <= 0x21B) c |= 1;           // Ș ș Ț ț
  if (c == 0x15F) return 0x219;                   // ş
  if (c == 0x163) return 0x21B;                   // ţ
  if (c >= 0x1EA0 && c <= 0x1EF9) c |= 1;         // Vietnamese letters with two marks
  if (c >= 0x391 && c <= 0x3A9) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А to Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ to Џ: Ё, Є, І, Ї...
  if (c >= 0x460 && c <= 0x4BF) c |= 1;           // Cyrillic in pairs: Ғ Қ Ң Ү Ұ Һ Ә Ө...
  if (c >= 0x4D0 && c <= 0x4FF) c |= 1;
  return c;
}

// Fewer letters than this say nothing; a language must lead by this many words' worth.
constexpr unsigned long kFewestLetters = 16;
constexpr unsigned long kLead = kWhole;

// The range of kWordLists of a script; empty for one whose words are not counted.
std::pair<std::size_t, std::size_t> LanguagesOf(Script script) {
  if (script == kLatin) return {0, kCyrillicLanguagesFrom};
  if (script == kCyrillic) return {kCyrillicLanguagesFrom, kLanguages};
  return {0, 0};
}

}  // namespace

void LanguageGuesser::Add(char32_t codePoint) {
  if (codePoint < 0x80) {  // most text: no letter composes with an ASCII one
    if ((codePoint | 0x20) - 'a' >= 26u) return EndWord();
    ++letters_[kLatin];
    if (wordLength_ < kLongestKept) {
      word_[wordLength_] = codePoint | 0x20;
      seen_[wordLength_] = codePoint;
    }
    if (wordLength_ <= kLongestKept) ++wordLength_;
    return;
  }
  if (!IsLetter(codePoint) &&
      !(wordLength_ > 0 && CategoryOf(codePoint) == GeneralCategory::kNonspacingMark)) {
    EndWord();
    return;
  }
  if (wordLength_ > 0 && wordLength_ <= kLongestKept) {  // "e" and U+0301 are "é"
    if (const char32_t letter = ComposeLetter(seen_[wordLength_ - 1], codePoint); letter != 0) {
      seen_[wordLength_ - 1] = letter;
      word_[wordLength_ - 1] = Fold(letter);
      return;
    }
  }
  if (const Script script = ScriptOf(codePoint); script != kNoScript) ++letters_[script];
  if (wordLength_ < kLongestKept) {
    word_[wordLength_] = Fold(codePoint);
    seen_[wordLength_] = codePoint;
  }
  if (wordLength_ <= kLongestKept) ++wordLength_;
}

void LanguageGuesser::EndWord() {
  const std::size_t length = wordLength_;
  wordLength_ = 0;
  if (length == 0 || length > kLongestKept) return;
  const std::uint32_t hash = WordHash(word_.data(), length);
  CountWord(length, hash);
  if (length > kLongestWord) return;
  const ListedWords::Listed* found = ListedWordsByHash().Find(word_.data(), length, hash);
  if (found == nullptr) return;
  for (const std::uint8_t language : found->languages) wordScores_[language] += found->share;
}

// The space-saving count: a word not kept takes the place of the least counted one, and its
// count, plus one, so that a frequent word that comes late still rises.
void LanguageGuesser::CountWord(std::size_t length, std::uint32_t hash) {
  // A letter alone, or one letter over and over ("hhh", a note's length in music), is no word.
  if (std::all_of(word_.begin(), word_.begin() + length,
                  [&](char32_t c) { return c == word_[0]; })) {
    return;
  }
  if (const std::size_t found = IndexOf(length, hash); found < keptSize_) {
    ++kept_[found].count;
    return;
  }
  std::size_t place = keptSize_;
  unsigned count = 1;
  if (keptSize_ < kept_.size()) {
    ++keptSize_;
  } else {
    place = 0;
    for (std::size_t i = 1; i < keptSize_; ++i) {
      if (kept_[i].count < kept_[place].count) place = i;
    }
    count = kept_[place].count + 1;
    Unindex(place);
  }
  KeptWord& kept = kept_[place];
  kept.folded = word_;
  kept.seen = seen_;
  kept.length = static_cast<unsigned char>(length);
  kept.count = count;
  keptHashes_[place] = hash;
  std::size_t slot = hash % kIndexSlots;
  while (index_[slot] != 0) slot = (slot + 1) % kIndexSlots;
  index_[slot] = static_cast<std::uint8_t>(place + 1);
}

// The kept word that is word_[0, length), or keptSize_ when none is.
std::size_t LanguageGuesser::IndexOf(std::size_t length, std::uint32_t hash) const noexcept {
  for (std::size_t slot = hash % kIndexSlots; index_[slot] != 0; slot = (slot + 1) % kIndexSlots) {
    const std::size_t at = index_[slot] - 1u;
    if (keptHashes_[at] == hash && kept_[at].length == length &&
        std::equal(word_.begin(), word_.begin() + length, kept_[at].folded.begin())) {
      return at;
    }
  }
  return keptSize_;
}

// Takes kept_[place] out of the index, moving back the entries after it that its slot pushed
// on, so that no probe stops short of them.
void LanguageGuesser::Unindex(std::size_t place) noexcept {
  std::size_t hole = keptHashes_[place] % kIndexSlots;
  while (index_[hole] != place + 1) hole = (hole + 1) % kIndexSlots;
  for (std::size_t next = (hole + 1) % kIndexSlots; index_[next] != 0;
       next = (next + 1) % kIndexSlots) {
    const std::size_t home = keptHashes_[index_[next] - 1u] % kIndexSlots;
    // The entry stays where its home lies after the hole, up to where it stands (cyclically).
    const bool stays = hole < next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    index_[hole] = index_[next];
    hole = next;
  }
  index_[hole] = 0;
}

void LanguageGuesser::AddUtf8(std::string_view bytes) {
  // First the sequence the last piece ended inside, completed byte by byte.
  while (pendingSize_ > 0 && !bytes.empty()) {
    pending_[pendingSize_++] = bytes.front();
    bytes.remove_prefix(1);
    const DecodedCodePoint decoded = DecodeFirstUtf8({pending_, pendingSize_});
    if (decoded.status == DecodeStatus::kIncomplete) continue;
    Add(decoded.codePoint);  // U+FFFD, a gap, when invalid
    // What the invalid sequence did not take starts afresh.
    char rest[4];
    const std::size_t restSize = pendingSize_ - decoded.length;
    std::memcpy(rest, pending_ + decoded.length, restSize);
    pendingSize_ = 0;
    AddUtf8({rest, restSize});
  }
  while (!bytes.empty()) {
    const DecodedCodePoint decoded = DecodeFirstUtf8(bytes);
    if (decoded.status == DecodeStatus::kIncomplete) {
      std::memcpy(pending_, bytes.data(), bytes.size());  // at most 3 bytes
      pendingSize_ = bytes.size();
      return;
    }
    Add(decoded.codePoint);
    bytes.remove_prefix(decoded.length);
  }
}

std::vector<std::string> LanguageGuesser::Candidates() const {
  if (wordLength_ > 0) {  // a word still open at the sample's end counts (a copy: 25 KB)
    LanguageGuesser ended = *this;
    ended.EndWord();
    return ended.Candidates();
  }
  const LanguageGuesser& ended = *this;
  unsigned long total = 0;
  for (unsigned long count : ended.letters_) total += count;
  if (total < kFewestLetters) return {};
  const auto most = std::max_element(ended.letters_.begin(), ended.letters_.end());
  if (*most * 2 < total) return {};  // no script is more than half the letters
  const auto script = static_cast<Script>(most - ended.letters_.begin());
  if (script == kHan && ended.letters_[kKana] * 10 >= *most) return {"ja"};  // kanji with kana
  const auto [first, end] = LanguagesOf(script);
  if (first == end) return {std::string(kScriptLanguages[script])};
  // The languages of the script that show a word's worth at least, by their words.
  std::vector<std::size_t> shown;
  for (std::size_t language = first; language < end; ++language) {
    if (ended.wordScores_[language] >= kLead) shown.push_back(language);
  }
  std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
    return ended.wordScores_[a] > ended.wordScores_[b];
  });
  if (shown.size() > kMostCandidates) shown.resize(kMostCandidates);
  std::vector<std::string> candidates;
  for (std::size_t language : shown) candidates.emplace_back(kWordLists[language].language);
  return candidates;
}

std::string LanguageGuesser::Guess() const {
  if (wordLength_ > 0) {  // a word still open at the sample's end counts (a copy: 25 KB)
    LanguageGuesser ended = *this;
    ended.EndWord();
    return ended.Guess();
  }
  const LanguageGuesser& ended = *this;
  const std::vector<std::string> candidates = ended.Candidates();
  if (candidates.empty()) return {};
  std::size_t best = 0;
  while (best < kLanguages && kWordLists[best].language != candidates[0]) ++best;
  if (best == kLanguages) return candidates[0];  // a script's language
  // The first is guessed only when it leads the script's every other language by a word.
  const auto [first, end] = LanguagesOf(best < kCyrillicLanguagesFrom ? kLatin : kCyrillic);
  unsigned long second = 0;
  for (std::size_t i = first; i < end; ++i) {
    if (i != best) second = std::max(second, ended.wordScores_[i]);
  }
  if (ended.wordScores_[best] < second + kLead / 3) return {};
  return candidates[0];
}

std::vector<std::string> LanguageGuesser::FrequentWords() const {
  if (wordLength_ > 0) {  // a word still open at the sample's end counts (a copy: 25 KB)
    LanguageGuesser ended = *this;
    ended.EndWord();
    return ended.FrequentWords();
  }
  const LanguageGuesser& ended = *this;
  std::vector<const KeptWord*> words;
  for (std::size_t i = 0; i < ended.keptSize_; ++i) {
    if (ended.kept_[i].count >= 2) words.push_back(&ended.kept_[i]);
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const KeptWord* a, const KeptWord* b) { return a->count > b->count; });
  if (words.size() > kFrequentWords) words.resize(kFrequentWords);
  std::vector<std::string> frequent;
  for (const KeptWord* word : words) {
    std::string& utf8 = frequent.emplace_back();
    for (std::size_t i = 0; i < word->length; ++i) AppendUtf8(utf8, word->seen[i]);
  }
  return frequent;
}

std::string GuessLanguage(std::string_view utf8Sample) {
  LanguageGuesser guesser;
  guesser.AddUtf8(utf8Sample);
  return guesser.Guess();
}

std::span<const LanguageWords> WordListedLanguages() { return kWordLists; }

}  // namespace parafold
