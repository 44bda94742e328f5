// Dictionaries through the system's spell checker (ISpellCheckerFactory, Windows 8 and later):
// the languages the user has installed, with no files of our own.

#include <windows.h>
// Defines the spell checker's class and interface ids in this one file.
#include <initguid.h>
#include <spellcheck.h>

#include <optional>
#include <string>
#include <utility>

#include "conversion/base/utf16.h"
#include "conversion/text/language_tag.h"
#include "conversion/text/spelling.h"

namespace parafold {
namespace {

// Owns one reference to a COM object.
template <typename Interface>
class ComReference {
 public:
  ComReference() = default;
  ~ComReference() { Reset(); }
  ComReference(ComReference&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComReference& operator=(ComReference&& other) noexcept {
    if (this != &other) {
      Reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }

  Interface* operator->() const { return pointer_; }
  Interface& operator*() const { return *pointer_; }
  Interface** Receive() {  // for a call that hands out a new reference
    Reset();
    return &pointer_;
  }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  void Reset() {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }
  Interface* pointer_ = nullptr;
};

// COM on this thread for as long as it lives. A thread that already has COM in the other
// apartment model keeps it, and COM serves us there as well.
class ComThread {
 public:
  ComThread() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialized_ = SUCCEEDED(result);  // S_FALSE too: each success is paired with an uninit
    usable_ = initialized_ || result == RPC_E_CHANGED_MODE;
  }
  ~ComThread() {
    if (initialized_) CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;
  bool usable() const { return usable_; }

 private:
  bool initialized_ = false;
  bool usable_ = false;
};

class SystemDictionary final : public Dictionary {
 public:
  SystemDictionary(std::unique_ptr<ComThread> com, ComReference<ISpellChecker> checker,
                   std::string language)
      : com_(std::move(com)), checker_(std::move(checker)), language_(std::move(language)) {}
  ~SystemDictionary() override {
    checker_ = {};  // released before COM is left
  }

  bool LookUp(std::string_view word) override {
    const std::wstring wide = Utf16FromUtf8(word);
    ComReference<IEnumSpellingError> errors;
    if (FAILED(checker_->Check(wide.c_str(), errors.Receive())) || !errors) return false;
    ComReference<ISpellingError> error;
    return errors->Next(error.Receive()) == S_FALSE;  // S_FALSE: no error in the word
  }

  const std::string& language() const override { return language_; }

 private:
  std::unique_ptr<ComThread> com_;
  ComReference<ISpellChecker> checker_;
  std::string language_;
};

// A checker for `tag` ("en-GB"), when the system has one.
ComReference<ISpellChecker> CreateChecker(ISpellCheckerFactory& factory, const std::string& tag) {
  ComReference<ISpellChecker> checker;
  const std::wstring wide = Utf16FromUtf8(tag);
  BOOL supported = FALSE;
  if (FAILED(factory.IsSupported(wide.c_str(), &supported)) || !supported) return checker;
  if (FAILED(factory.CreateSpellChecker(wide.c_str(), checker.Receive()))) return {};
  return checker;
}

// The first language the system supports whose tag starts with "xx-", or empty.
std::string AnyRegionOf(ISpellCheckerFactory& factory, const std::string& language) {
  ComReference<IEnumString> languages;
  if (FAILED(factory.get_SupportedLanguages(languages.Receive())) || !languages) return {};
  LPOLESTR name = nullptr;
  std::string found;
  while (found.empty() && languages->Next(1, &name, nullptr) == S_OK) {
    const std::string tag = Utf8FromUtf16(name);
    CoTaskMemFree(name);
    if (tag.size() > language.size() && tag.starts_with(language) && tag[language.size()] == '-') {
      found = tag;
    }
  }
  return found;
}

}  // namespace

std::unique_ptr<Dictionary> OpenDictionary(std::string_view language) {
  const std::optional<text::LanguageTag> tag = text::ParseLanguageTag(language);
  if (!tag) return nullptr;
  auto com = std::make_unique<ComThread>();
  if (!com->usable()) return nullptr;
  ComReference<ISpellCheckerFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_SpellCheckerFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ISpellCheckerFactory,
                              reinterpret_cast<void**>(factory.Receive()))) ||
      !factory) {
    return nullptr;  // no spell checker: before Windows 8, or under Wine
  }
  // The region asked for, the language alone, its usual region, then any other region.
  std::string names[3];
  if (!tag->region.empty()) names[0] = tag->language + "-" + tag->region;
  names[1] = tag->language;
  if (const std::string_view region = text::DefaultRegion(tag->language); !region.empty()) {
    names[2] = tag->language + "-" + std::string(region);
  }
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (auto checker = CreateChecker(*factory, name)) {
      factory = {};
      return std::make_unique<SystemDictionary>(std::move(com), std::move(checker), name);
    }
  }
  if (const std::string name = AnyRegionOf(*factory, tag->language); !name.empty()) {
    if (auto checker = CreateChecker(*factory, name)) {
      factory = {};
      return std::make_unique<SystemDictionary>(std::move(com), std::move(checker), name);
    }
  }
  return nullptr;
}

}  // namespace parafold
