#pragma once
// The message catalogue of a command (gettext): its texts are English in the source and come
// out in the user's language when a catalogue for it is installed. The libraries' own texts
// (Czech) never go through it.
#include <initializer_list>
#include <string>

namespace platform {

// The folder the catalogues lie in: $RQ270_LOCALEDIR when set; for a program of the build
// (no install marker beside it) the build's own locale folder beside its bin; else the
// installed tree's share/locale, found from the program's own folder so that a tree moved as
// a whole still finds it.
std::string LocaleDirectory();
// Binds `domain` ("rq270ctl") to LocaleDirectory() in UTF-8 and makes it the program's.
// Call after setlocale.
void UseMessageCatalogue(const char* domain);

// Marks a text of a table for the catalogue; it is translated where it is shown (Tr).
constexpr const char* Marked(const char* english) {
    return english;
}

// The user's language for an English text of the program (an empty text stays empty).
const char* Tr(const char* english);
std::string Tr(const std::string& english);
// The same for a text that depends on a count: `singular` for one and `plural` for more in
// English; the catalogue has as many forms as the language counts with (Czech: 1, 2-4, 5+).
// A message with values is a pattern whose "%s" take `values` in order, so that a translation
// may put them where its language wants them.
std::string Format(const std::string& pattern, std::initializer_list<std::string> values);

const char* TrN(const char* singular, const char* plural, unsigned long count);

}  // namespace platform
